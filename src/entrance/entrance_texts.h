#pragma once

// What the entrance tells the player, in the skinned message box.

// Installed, but no launcher to start: the entrance was started by hand.
inline const wchar_t kTextInstalledStartAgain[] = L"Launcher更新完成，请重新启动游戏。";
// Nothing to install and no launcher to start.
inline const wchar_t kTextStartGameAgain[] = L"请重新启动游戏。";
// A file stayed held by another program; every file was put back.
inline const wchar_t kTextFilesHeld[] = L"Launcher更新无法完成，文件被其他程序占用，请关闭后重新启动游戏。";
// The update failed (a damaged package twice in a row, a launcher that would not start, a disk
// that refused the files); the previous launcher is in place.
inline const wchar_t kTextUpdateFailed[] = L"Launcher更新失败，请重新启动游戏。";
// Another entrance of this folder, or a program holding the launcher's instance mutex, kept
// the update waiting past its bound: nothing was changed.
inline const wchar_t kTextWaitedTooLong[] = L"Launcher更新无法完成，请关闭其他正在运行的游戏程序后重新启动游戏。";
