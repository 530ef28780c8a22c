#pragma once

// Every text the launcher's update flow shows the player, and the fixed values it sends the notice
// service, in one place. Texts with placeholders ("%s", "%d") are filled by FillPlaceholders
// (flow/text_format.h), never by printf: a value is inserted as it is and never read as a format.
// The close confirmation's encouragement texts belong to the toolkit (ui/dialog_base.cpp).

// --- The status line of the launcher window ------------------------------------------------------
inline constexpr wchar_t kStatusInitializing[] = L"游戏初始化中...";
inline constexpr wchar_t kStatusWaitingForGame[] = L"等待游戏结束...";
inline constexpr wchar_t kStatusRequestingNotice[] = L"获取游戏更新地址...";
inline constexpr wchar_t kStatusLocalCheckBegin[] = L"开始校验本地资源...";
inline constexpr wchar_t kStatusLocalCheckEnd[] = L"校验本地资源完成...";
inline constexpr wchar_t kStatusServerCompareBegin[] = L"开始比对服务器资源...";
inline constexpr wchar_t kStatusServerCompareEnd[] = L"比对服务器资源完成...";
inline constexpr wchar_t kStatusServerCompareFailed[] = L"比对服务器资源失败!";
inline constexpr wchar_t kStatusServerFetchFailed[] = L"获取服务器资源失败!";
inline constexpr wchar_t kStatusServerUnpackFailed[] = L"解压服务器资源失败!";
inline constexpr wchar_t kStatusGameUpdateBegin[] = L"美女指挥官正在为您调配游戏资源...";
// %d: the failed batch's code, or kMissingErrorCode when the report carried none.
inline constexpr wchar_t kStatusServerLoadFailedFormat[] = L"加载服务器资源失败_Code:%d";
inline constexpr int kMissingErrorCode = 999999;
inline constexpr wchar_t kStatusLauncherUpdateBegin[] = L"加载Launcher资源中,请耐心等待...";
inline constexpr wchar_t kStatusLauncherLoadFailed[] = L"加载Launcher资源失败!";
inline constexpr wchar_t kStatusLauncherUpdated[] = L"Launcher更新完成,正在重启Launcher...";
inline constexpr wchar_t kStatusResourcesReady[] = L"资源更新完成,准备启动游戏.";
inline constexpr wchar_t kStatusRestartSucceeded[] = L"重启Launcher成功";

// The speed line, rewritten every second while files download: speed, remaining time, sizes.
inline constexpr wchar_t kSpeedLineTemplate[] = L"资源更新中,速度:%s/秒,预计:%s(%s)";
// The speed while nothing arrives (%d is 0) and the time while waiting (%d: seconds waited).
inline constexpr wchar_t kStalledSpeedFormat[] = L"%dKB";
inline constexpr wchar_t kWaitingForNetworkFormat[] = L"[等待网络中..(%d)S]";
// The downloaded and the total size (each a FormatSizeSigned text).
inline constexpr wchar_t kSizePairFormat[] = L"%s/%s";

// --- Sizes and durations ----------------------------------------------------------------------
inline constexpr wchar_t kSizeBelowOneKilobyte[] = L"1 KB";
inline constexpr wchar_t kKilobyteUnit[] = L"KB";
inline constexpr wchar_t kMegabyteUnit[] = L"MB";
inline constexpr wchar_t kGigabyteUnit[] = L"G";
inline constexpr wchar_t kSecondsFormat[] = L"%d秒";
inline constexpr wchar_t kMinutesSecondsFormat[] = L"%d分%d秒";
inline constexpr wchar_t kHoursUnit[] = L"小时";

// --- Message boxes ----------------------------------------------------------------------------
inline constexpr wchar_t kButtonRetry[] = L"重试";
inline constexpr wchar_t kButtonQuit[] = L"退出";
inline constexpr wchar_t kButtonConfirm[] = L"确定";
// Empty captions make the box show its own defaults ("确定", and "取消" on two-button boxes).
inline constexpr wchar_t kDefaultCaption[] = L"";

inline constexpr wchar_t kNoticeNoUrl[] = L"无法完成游戏资源更新，未配置更新地址!";
inline constexpr wchar_t kNoticeParseFailed[] = L"无法完成游戏资源更新，解析失败!";
inline constexpr wchar_t kNoticeRequestFailed[] = L"无法完成游戏资源更新，请求失败!";

inline constexpr wchar_t kLauncherUpdatedBox[] = L"Launcher更新完成,准备重启Launcher!";
inline constexpr wchar_t kCacheOffer[] = L"删除本地缓存资源后重试";
inline constexpr wchar_t kDiskSizeUnknown[] = L"无法完成下载，没有成功获取磁盘大小!";
// %s: the volume's root ("C:\"), %s: the shortfall (a FormatSize text).
inline constexpr wchar_t kDiskShortfallFormat[] = L"%s磁盘空间不足，无法完成此次更新，请确保释放出%s空间后继续";
// %d: the system's error number of the failed start.
inline constexpr wchar_t kGameStartFailedFormat[] = L"启动失败，错误代码:%d";
inline constexpr wchar_t kRestartFailed[] = L"重启Launcher失败，参数错误";

// --- The tips label ----------------------------------------------------------------------------
inline constexpr wchar_t kSlowDownloadHint[] = L"下载提示:\r\n当前下载进度缓慢,可手动关闭此窗口后再试！";
inline constexpr const wchar_t* kTips[] = {
    L"全3D特效！真实展现战争场景！\r\n端游的视觉和玩法！上线送59式坦克！",
    L"陆战无双 全新3D军武巨作\r\n钢铁与钢铁的碰撞 体验纯爷们的游戏！",
    L"全景地图 还原现代战争 运筹帷幄 抢战属于你的疆土！首充钜惠 立即体验真实战场！",
    L"全面战争，纵横天地的立体战争\r\n         满足你对战争的一切想象！",
    L"战斗！轰鸣！\r\nZornhold，战斗不止！在炮火中重生……",
    L"体验真实战场！\r\n超级首充 特殊坦克助力新司机！",
    L"上线即刻领取59式坦克\r\n战斗不止……碾压一切！！！",
};

// --- What the launcher tells the notice service -------------------------------------------------
inline constexpr wchar_t kNoticeLanguage[] = L"Chinese";
inline constexpr wchar_t kNoticePackageName[] = L"com.koltra.zorn.pc.flash";
inline constexpr wchar_t kNoticeChannelId[] = L"100008";

// --- Command lines of the programs the launcher starts -----------------------------------------
inline constexpr wchar_t kLoginTextFormat[] = L"token=%s,sid=%s,source=%s,fcext=%s";
