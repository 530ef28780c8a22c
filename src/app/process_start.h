#pragma once

#include <string>

#include "framework/scoped_handle.h"

// Starts the executable with the working directory and the argument text and does not wait for
// it. The new process's command line is the path as given (unquoted), then a space and the
// arguments when there are any. False when the file cannot be opened for reading or the process
// cannot be made; the thread's last error then tells why.
bool StartProcess(const std::wstring& executable, const std::wstring& directory, const std::wstring& arguments);

// Starts exactly the executable with the whole command line as given (the caller writes the
// program's own path at its start, quoted or not) in the directory (empty: this process's), with
// a normal window, inheriting no handles. The process handle goes to *process when asked for;
// false and the thread's last error when the process could not be made.
bool StartProgram(const std::wstring& executable, const std::wstring& commandLine, const std::wstring& directory,
                  fw::UniqueHandle* process);

// Starts the client registered for this user under App Paths "Tessara.exe", if there is one
// and its file exists. Silent in every case.
void StartSiblingClient();
