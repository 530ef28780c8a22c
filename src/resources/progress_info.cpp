#include "resources/progress_info.h"

#include "app/text_helpers.h"

std::vector<std::string> DescribeSkippedLines(const ConfigurationReadInfo& info) {
    std::vector<std::string> lines;
    if (info.skippedLines == 0) return lines;
    lines.push_back("skippedLines=" + std::to_string(info.skippedLines) + " entries=" + std::to_string(info.entryCount));
    for (const SkippedConfigurationLine& skipped : info.firstSkipped) {
        lines.push_back("skipped line " + std::to_string(skipped.lineNumber) + " (" +
                        SkippedLineReasonText(skipped.reason) + "): " + ToUtf8(skipped.text));
    }
    return lines;
}

const char* ProgressStateName(int state) {
    switch (state) {
    case ProgressLocalCheckBegin: return "ProgressLocalCheckBegin";
    case ProgressLocalCheckEnd: return "ProgressLocalCheckEnd";
    case ProgressLauncherCheckBegin: return "ProgressLauncherCheckBegin";
    case ProgressLauncherCheckEnd: return "ProgressLauncherCheckEnd";
    case ProgressServerCompareBegin: return "ProgressServerCompareBegin";
    case ProgressServerCompareEnd: return "ProgressServerCompareEnd";
    case ProgressDownloadSizeKnown: return "ProgressDownloadSizeKnown";
    case ProgressServerCompareFailed: return "ProgressServerCompareFailed";
    case ProgressServerFetchFailed: return "ProgressServerFetchFailed";
    case ProgressServerUnpackFailed: return "ProgressServerUnpackFailed";
    case ProgressServerConfigRefused: return "ProgressServerConfigRefused";
    case ProgressGameUpdateBegin: return "ProgressGameUpdateBegin";
    case ProgressServerLoadFailed: return "ProgressServerLoadFailed";
    case ProgressLauncherUpdateBegin: return "ProgressLauncherUpdateBegin";
    case ProgressLauncherLoadFailed: return "ProgressLauncherLoadFailed";
    case ProgressDownloadProgress: return "ProgressDownloadProgress";
    case ProgressLauncherUpdated: return "ProgressLauncherUpdated";
    case ProgressResourcesReady: return "ProgressResourcesReady";
    default: return "ProgressUnknown";
    }
}
