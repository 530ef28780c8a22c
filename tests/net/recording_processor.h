/*
 * A DownloadDataProcessor double for tests. It logs each BeginData, WriteData and EndData call as
 * a text entry in `calls`, and keeps the bytes of the current attempt apart from every byte ever
 * written. Each call answers 1, or 0 when the matching refuse flag is set. Tests read the log
 * through Count and can hook onWrite and onEnd to act in the middle of a transfer.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "net/download_data_processor.h"

// A processor that notes every call and can be told to refuse one of them.
class RecordingProcessor : public DownloadDataProcessor {
public:
    explicit RecordingProcessor(const DownloadTaskInfo& info = DownloadTaskInfo()) : DownloadDataProcessor(info) {}

    int BeginData(uint32_t contentLength) override {
        calls.push_back("begin " + std::to_string(contentLength));
        // Clearing here makes GetData return only the latest attempt, while allBytes still keeps
        // the bytes of earlier attempts.
        attemptBytes.clear();
        return refuseBegin ? 0 : 1;
    }
    int EndData() override {
        calls.push_back("end");
        // The hook runs before the refusal is returned, so it sees the call even when EndData
        // answers 0.
        if (onEnd) onEnd();
        return refuseEnd ? 0 : 1;
    }
    int WriteData(const char* data, uint32_t length) override {
        calls.push_back("write " + std::to_string(length));
        attemptBytes.append(data, length);
        allBytes.append(data, length);
        if (onWrite) onWrite();
        return refuseWrite ? 0 : 1;
    }
    int GetData(std::string* out) override {
        *out = attemptBytes;
        return 1;
    }
    int Count(const std::string& prefix) const {
        int n = 0;
        // An entry counts when it starts with prefix: "begin 30" matches "begin". An entry shorter
        // than the prefix compares unequal and is not counted.
        for (const std::string& call : calls) n += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return n;
    }

    std::vector<std::string> calls;
    std::string attemptBytes;  // bytes since the last BeginData
    std::string allBytes;      // every byte ever written
    bool refuseBegin = false;
    bool refuseWrite = false;
    bool refuseEnd = false;
    std::function<void()> onWrite;
    std::function<void()> onEnd;
};
