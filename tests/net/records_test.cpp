/*
 * Unit tests for the request pieces that need no server. They cover the text processor's handling
 * of a leading byte order mark, how the segment processor splits one ranged body among per-task
 * processors, how the dispatcher groups queued tasks into segments, request URL building and
 * flags, and the instance counter. Processors are driven directly in the engine's order
 * (BeginData, WriteData chunks, EndData, then GetData), and results are read back through
 * RecordingProcessor.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/custom_instance_id.h"
#include "net/download_text_processor.h"
#include "net/downloader_task_dispatcher.h"
#include "net/request_url.h"
#include "net/segment_download_data_processor.h"
#include "recording_processor.h"
#include "support/download_tasks.h"

namespace {

using testsupport::DownloadTask;

// Cycles through 26 letters from `first`, so every offset is recognisable in substr checks:
// Bytes(30) is a..z followed by a..d.
std::string Bytes(size_t n, char first = 'a') {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
    return s;
}

TEST(DownloadTextProcessor, ByteOrderMarkAndAttempts) {
    struct Case {
        std::string body, out;
    } cases[] = {
        {"\xEF\xBB\xBF{}", "{}"},
        {"\xEF\xBB", "\xEF\xBB"},
        {"", ""},
        {"\xEF\xBB\xBF", ""},
        {"{}\xEF\xBB\xBF", "{}\xEF\xBB\xBF"},
    };
    // Only a complete byte order mark at the very start is dropped. A partial mark, or a mark at
    // the end, stays as written, and a mark alone leaves empty text. An empty body gets no
    // WriteData call at all, only BeginData and EndData.
    for (const Case& c : cases) {
        DownloadTextProcessor p{DownloadTaskInfo()};
        ASSERT_EQ(p.BeginData(0), 1);
        if (!c.body.empty()) {
            ASSERT_EQ(p.WriteData(c.body.data(), static_cast<uint32_t>(c.body.size())), 1);
        }
        ASSERT_EQ(p.EndData(), 1);
        // out starts as "stale", so the check also proves that GetData replaces the text, the
        // empty case included.
        std::string out = "stale";
        ASSERT_EQ(p.GetData(&out), 1);
        EXPECT_EQ(out, c.out);
    }
    // A second attempt starts from nothing.
    DownloadTextProcessor p{DownloadTaskInfo()};
    p.BeginData(0);
    p.WriteData("first", 5);
    p.EndData();
    // The second BeginData on the same processor must discard "first", leaving only "second".
    p.BeginData(0);
    p.WriteData("second", 6);
    p.EndData();
    std::string out;
    p.GetData(&out);
    EXPECT_EQ(out, "second");
}

// Builds the segment from the first task, then appends the others and adds their lengths. It makes
// one RecordingProcessor per task in the same order, so children[i] belongs to tasks[i]. children
// is filled completely before Pointers() takes addresses, because growing the vector later would
// move its elements.
struct SegmentFixture {
    explicit SegmentFixture(std::vector<DownloadTaskInfo> tasks) {
        segment = SegmentDownloadTaskInfo(tasks[0]);
        for (size_t i = 1; i < tasks.size(); ++i) {
            segment.tasks.push_back(tasks[i]);
            segment.rangeLength += tasks[i].rangeLength;
        }
        for (const DownloadTaskInfo& t : tasks) children.emplace_back(t);
    }
    std::vector<DownloadDataProcessor*> Pointers() {
        std::vector<DownloadDataProcessor*> p;
        for (RecordingProcessor& c : children) p.push_back(&c);
        return p;
    }
    SegmentDownloadTaskInfo segment;
    std::vector<RecordingProcessor> children;
};

TEST(SegmentDownloadDataProcessor, SplitsChunksAtTaskBoundaries) {
    // The tasks cover offsets 1000..1009 and 1010..1029, a 30-byte segment. The first 15-byte
    // write gives bytes 0..9 to child 0 and bytes 10..14 to child 1. The second write completes
    // child 1. m_nPosition ends at 30, counted from the segment's start rather than from offset
    // 1000.
    SegmentFixture f({DownloadTask(L"", 1000, 10), DownloadTask(L"", 1010, 20)});
    SegmentDownloadDataProcessor p(f.segment, f.Pointers());
    const std::string body = Bytes(30);
    ASSERT_EQ(p.BeginData(30), 1);
    ASSERT_EQ(p.WriteData(body.data(), 15), 1);
    EXPECT_EQ(f.children[0].attemptBytes, body.substr(0, 10));
    EXPECT_EQ(f.children[1].attemptBytes, body.substr(10, 5));
    ASSERT_EQ(p.WriteData(body.data() + 15, 15), 1);
    EXPECT_EQ(f.children[1].attemptBytes, body.substr(10, 20));
    EXPECT_EQ(p.m_nPosition, 30);
    // A new attempt starts again at the segment's first byte.
    ASSERT_EQ(p.BeginData(30), 1);
    ASSERT_EQ(p.WriteData(body.data(), 3), 1);
    EXPECT_EQ(f.children[0].attemptBytes, body.substr(0, 3));
}

TEST(SegmentDownloadDataProcessor, WholeBodyGoesToEveryChild) {
    // A rangeStart of -1 with length 0 marks a whole-body task. Every child receives every byte,
    // and the position stays 0 because nothing is routed by offset.
    SegmentFixture f({DownloadTask(L"", -1, 0), DownloadTask(L"", -1, 0)});
    SegmentDownloadDataProcessor p(f.segment, f.Pointers());
    p.BeginData(0);
    p.WriteData("abc", 3);
    p.WriteData("de", 2);
    EXPECT_EQ(f.children[0].attemptBytes, "abcde");
    EXPECT_EQ(f.children[1].attemptBytes, "abcde");
    EXPECT_EQ(p.m_nPosition, 0);
}

TEST(SegmentDownloadDataProcessor, EveryChildIsCalledAndRefusalsAreReported) {
    // Three 2-byte tasks start at 0, 2 and 4. The middle child refuses Begin and Write, and the
    // last refuses End. The segment answers 0 for each of those calls, yet still calls every child
    // once, and "ef" still reaches the third child after the second child refused "cd".
    SegmentFixture f({DownloadTask(L"", 0, 2), DownloadTask(L"", 2, 2), DownloadTask(L"", 4, 2)});
    f.children[1].refuseBegin = true;
    f.children[1].refuseWrite = true;
    f.children[2].refuseEnd = true;
    SegmentDownloadDataProcessor p(f.segment, f.Pointers());
    EXPECT_EQ(p.BeginData(6), 0);
    for (const RecordingProcessor& c : f.children) EXPECT_EQ(c.Count("begin"), 1);
    EXPECT_EQ(p.WriteData("abcdef", 6), 0);  // the refusing child does not stop the routing
    EXPECT_EQ(f.children[2].attemptBytes, "ef");
    EXPECT_EQ(p.EndData(), 0);
    for (const RecordingProcessor& c : f.children) EXPECT_EQ(c.Count("end"), 1);
}

TEST(SegmentDownloadDataProcessor, BytesNoChildCoversAreDropped) {
    // The middle task got no processor, and the server sends more than the range.
    SegmentFixture f({DownloadTask(L"", 0, 3), DownloadTask(L"", 3, 3), DownloadTask(L"", 6, 3)});
    // Only the first and third tasks have processors. Of the 13 bytes, "abc" goes to child 0 and
    // "ghi" to child 2. "def" (no processor) and "jklm" (past the 9-byte range) go nowhere.
    // WriteData still answers 1, and the position counts all 13 bytes.
    std::vector<DownloadDataProcessor*> children = {&f.children[0], &f.children[2]};
    SegmentDownloadDataProcessor p(f.segment, children);
    p.BeginData(0);
    EXPECT_EQ(p.WriteData("abcdefghijklm", 13), 1);
    EXPECT_EQ(f.children[0].attemptBytes, "abc");
    EXPECT_EQ(f.children[2].attemptBytes, "ghi");
    EXPECT_EQ(p.m_nPosition, 13);
}

struct GroupCase {
    const char* what;
    std::vector<DownloadTaskInfo> tasks;
    std::vector<std::vector<std::wstring>> segments;  // task names per segment, in queue order
};

// Orders the tasks by rangeStart as the queue would. The sort is stable, so equal starts keep
// their given order. The tasks are then grouped with GroupTasks and each segment is reduced to its
// task names. Along the way, each segment must start at its first task's offset and have the sum
// of its tasks' lengths as its length.
std::vector<std::vector<std::wstring>> Shape(std::vector<DownloadTaskInfo> tasks) {
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const DownloadTaskInfo& a, const DownloadTaskInfo& b) { return a.rangeStart < b.rangeStart; });
    std::vector<std::vector<std::wstring>> shape;
    for (const SegmentDownloadTaskInfo& s : DownloaderTaskDispatcher::GroupTasks(tasks)) {
        std::vector<std::wstring> names;
        uint32_t length = 0;
        for (const DownloadTaskInfo& t : s.tasks) {
            names.push_back(t.name);
            length += t.rangeLength;
        }
        EXPECT_EQ(s.rangeStart, s.tasks.front().rangeStart);
        EXPECT_EQ(s.rangeLength, length);
        shape.push_back(names);
    }
    return shape;
}

TEST(DownloaderTaskDispatcher, GroupsAdjacentRanges) {
    const uint32_t mb4 = 4u << 20;
    // A gap or an overlap ends a segment. Two tasks at one offset split unless the first is empty.
    // Three 4 MiB tasks share a segment but the fourth starts a new one, and a task after an 11
    // MiB one stands alone. Tasks of different URLs never share a segment, and the "a" segment is
    // listed before the "z" one. Whole-body tasks join.
    const GroupCase cases[] = {
        {"gap",
         {DownloadTask(L"a", 0, 100, L"u"), DownloadTask(L"b", 100, 100, L"u"), DownloadTask(L"c", 300, 100, L"u")},
         {{L"a", L"b"}, {L"c"}}},
        {"10 MiB",
         {DownloadTask(L"a", 0, mb4, L"u"), DownloadTask(L"b", mb4, mb4, L"u"), DownloadTask(L"c", 2 * mb4, mb4, L"u"),
          DownloadTask(L"d", 3 * mb4, mb4, L"u")},
         {{L"a", L"b", L"c"}, {L"d"}}},
        {"descending",
         {DownloadTask(L"c", 200, 100, L"u"), DownloadTask(L"b", 100, 100, L"u"), DownloadTask(L"a", 0, 100, L"u")},
         {{L"a", L"b", L"c"}}},
        {"same offset", {DownloadTask(L"a", 0, 10, L"u"), DownloadTask(L"b", 0, 10, L"u")}, {{L"a"}, {L"b"}}},
        {"same offset, empty first", {DownloadTask(L"a", 0, 0, L"u"), DownloadTask(L"b", 0, 10, L"u")},
         {{L"a", L"b"}}},
        {"two addresses",
         {DownloadTask(L"z1", 0, 10, L"z"), DownloadTask(L"a1", 0, 10, L"a"), DownloadTask(L"z2", 10, 10, L"z")},
         {{L"a1"}, {L"z1", L"z2"}}},
        {"whole bodies", {DownloadTask(L"a", -1, 0, L"u"), DownloadTask(L"b", -1, 0, L"u")}, {{L"a", L"b"}}},
        {"overlap", {DownloadTask(L"a", 0, 10, L"u"), DownloadTask(L"b", 5, 10, L"u")}, {{L"a"}, {L"b"}}},
        {"one big task", {DownloadTask(L"a", 0, 11u << 20, L"u"), DownloadTask(L"b", 11u << 20, 1, L"u")},
         {{L"a"}, {L"b"}}},
    };
    for (const GroupCase& c : cases) EXPECT_EQ(Shape(c.tasks), c.segments) << c.what;

    // Another body is another key.
    DownloadTaskInfo posted = DownloadTask(L"p", 10, 10, L"u");
    // The body differs, so p is not joined to the adjacent 0..9 range even though the URL is the
    // same.
    posted.postData = "x";
    EXPECT_EQ(Shape({DownloadTask(L"a", 0, 10, L"u"), posted}),
              (std::vector<std::vector<std::wstring>>{{L"a"}, {L"p"}}));
}

TEST(RequestUrl, TimeParameterForms) {
    // t= is added after ? when there is no query, after & when a parameter already exists,
    // directly after a bare trailing ?, and with no separator after "?x", giving "?xt=5".
    EXPECT_EQ(AddTimeParameter(L"http://h/a", L"5"), L"http://h/a?t=5");
    EXPECT_EQ(AddTimeParameter(L"http://h/a?x=1", L"5"), L"http://h/a?x=1&t=5");
    EXPECT_EQ(AddTimeParameter(L"http://h/a?", L"5"), L"http://h/a?t=5");
    EXPECT_EQ(AddTimeParameter(L"http://h/a?x", L"5"), L"http://h/a?xt=5");
}

TEST(RequestUrl, SecureFlagByPortOrScheme) {
    struct Case {
        const wchar_t* url;
        INTERNET_PORT port;
        bool secure;
    } cases[] = {
        {L"http://h/a", 80, false},          {L"http://h:443/a", 443, true},
        {L"https://h/a", 443, true},         {L"https://h:8443/a", 8443, true},
        {L"http://h:8001/notice", 8001, false},
    };
    // Port 443 or the https scheme makes a request secure, so http on 443 is secure and so is
    // https on 8443. Secure requests never carry INTERNET_FLAG_EXISTING_CONNECT and plain ones
    // always do. Every request has no-cache-write and all three guarded flags.
    for (const Case& c : cases) {
        RequestUrlParts parts;
        ASSERT_TRUE(ParseRequestUrl(c.url, &parts)) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        const DWORD flags = RequestFlagsFor(parts);
        EXPECT_EQ((flags & INTERNET_FLAG_SECURE) != 0, c.secure) << c.url;
        EXPECT_EQ((flags & INTERNET_FLAG_EXISTING_CONNECT) != 0, !c.secure) << c.url;
        EXPECT_NE(flags & INTERNET_FLAG_NO_CACHE_WRITE, 0u) << c.url;
        // No logon, no cookies, no dialog, on every address alike.
        const DWORD guarded = INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI;
        EXPECT_EQ(flags & guarded, guarded) << c.url;
    }
    // server holds only the host, without the port, and object keeps the path together with the
    // whole query.
    RequestUrlParts parts;
    ASSERT_TRUE(ParseRequestUrl(L"http://h:81/a/b?x=1&t=2", &parts));
    EXPECT_EQ(parts.server, L"h");
    EXPECT_EQ(parts.object, L"/a/b?x=1&t=2");
}

// Each construction takes the next id, so two in a row differ by exactly one. Only a lower bound
// of 1 is checked, because instances made earlier in the process also take ids.
TEST(CCustomInstanceID, CountsUp) {
    CCustomInstanceID first;
    CCustomInstanceID second;
    EXPECT_GE(first.m_nInstanceId, 1);
    EXPECT_EQ(second.m_nInstanceId, first.m_nInstanceId + 1);
}

}  // namespace
