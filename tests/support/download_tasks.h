#pragma once

// Download task records for tests, built by naming only what a test cares about:
//   DownloadTask(L"a.dll").Range(0, 100).At(L"http://h/p").Kind(CDNTaskLauncher)
// or, in tables of many tasks, DownloadTask(L"a.dll", 0, 100, L"http://h/p"). It converts to
// DownloadTaskInfo wherever one is taken (lists of tasks included). Header only: it needs the
// transport's records, which the support library does not link.

#include <cstdint>
#include <string>

#include "net/download_task_info.h"

namespace testsupport {

class DownloadTask {
public:
    // A task of this name whose range starts at byte 0 and is empty; every other field keeps
    // DownloadTaskInfo's default.
    explicit DownloadTask(const std::wstring& name) {
        task_.name = name;
        task_.rangeStart = 0;
    }
    DownloadTask(const std::wstring& name, int64_t start, uint32_t length, const std::wstring& url = L"")
        : DownloadTask(name) {
        Range(start, length).At(url);
    }
    // A negative start asks for the whole body.
    DownloadTask& Range(int64_t start, uint32_t length) {
        task_.rangeStart = start;
        task_.rangeLength = length;
        return *this;
    }
    DownloadTask& At(const std::wstring& url) {
        task_.url = url;
        return *this;
    }
    DownloadTask& Kind(int32_t kind) {
        task_.kind = kind;
        return *this;
    }
    operator DownloadTaskInfo() const { return task_; }

private:
    DownloadTaskInfo task_;
};

}  // namespace testsupport
