// Sends the launcher's notice request, exactly as the launcher does, and prints what came back:
// one line "result=N url=U codes=A|B". Exit code 0 when an answer arrived, 1 when none came
// within a minute.
//   notice-probe.exe [PORT]    PORT on 127.0.0.1 instead of the launcher's notice address
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "app/text_helpers.h"
#include "net/notice_request.h"

int wmain(int argc, wchar_t** argv) {
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    std::string line;
    // The service's port may be given; the host is the loopback then.
    QXNoticeRequest request(RequestEnvironment(), argc > 1 ? NoticeServer{L"127.0.0.1", static_cast<uint16_t>(_wtoi(argv[1]))}
                                                           : BuiltInNoticeServer());
    request.SetCallback([&](std::wstring url, RequestNoticeResult result, std::vector<std::wstring> codes) {
        std::wstring joined;
        for (size_t i = 0; i < codes.size(); ++i) joined += (i == 0 ? L"" : L"|") + codes[i];
        std::lock_guard<std::mutex> hold(mutex);
        line = "result=" + std::to_string(static_cast<int>(result)) + " url=" + ToUtf8(url) + " codes=" + ToUtf8(joined);
        done = true;
        arrived.notify_all();
    });
    NoticeRequestParams params;
    params.deviceId = L"0A1B2C3D4E5F";
    params.language = L"Chinese";
    params.packageName = L"com.koltra.zorn.pc.flash";
    params.version = L"1.0.0.7";
    params.channelId = L"100008";
    if (request.Send(params) != 1) return 1;
    std::unique_lock<std::mutex> lock(mutex);
    if (!arrived.wait_for(lock, std::chrono::minutes(1), [&] { return done; })) return 1;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 0;
}
