/*
 * Tests the dispatcher that sorts download tasks, merges adjacent ones into segments and hands the
 * segments to a limited pool of workers, against the fault server the transport fixture runs.
 * Owner stands in for the dispatcher's owner: it makes a RecordingProcessor for each task name,
 * records each task's result code and counts the ends of batches. Its maps and counter share one
 * mutex because the calls come from worker threads, and WaitFinished lets the test thread block
 * until a given number of ends has come. The fixture destroys the dispatcher before the owner, so
 * no worker calls into a destroyed owner. The last test drives a single DownloaderTask through its
 * callbacks, without a dispatcher.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/downloader_task.h"
#include "net/downloader_task_dispatcher.h"
#include "recording_processor.h"
#include "support/download_tasks.h"
#include "transport_fixture.h"

namespace {

using testsupport::FaultServer;
using testsupport::RecordedRequest;

// The dispatcher's owner: one recording processor per task name, every result and every end.
class Owner : public DownloaderTaskProcessor {
public:
    // Called on a worker thread. onCreate runs before the lock is taken, so it may call back into
    // the dispatcher, as StopAll does in one test. Returning nullptr refuses the task, and a
    // repeated name replaces the earlier processor in its slot.
    DownloadDataProcessor* CreateDataProcessor(const DownloadTaskInfo& task) override {
        if (onCreate) onCreate();
        std::lock_guard<std::mutex> lock(mutex_);
        if (refuseProcessors) return nullptr;
        auto& slot = processors[task.name];
        slot = std::make_unique<RecordingProcessor>(task);
        return slot.get();
    }
    // Keeps only the last code for each name; the notify lets WaitFinished check again, though it
    // waits on finished alone.
    void OnTaskResult(const DownloadTaskResultInfo& result) override {
        std::lock_guard<std::mutex> lock(mutex_);
        results[result.name] = result.result;
        changed_.notify_all();
    }
    void OnAllTasksFinished() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++finished;
        changed_.notify_all();
    }
    // False after 30 seconds. finished counts every end, so a second batch waits for 2.
    bool WaitFinished(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return finished >= count; });
    }
    std::string Bytes(const std::wstring& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        return processors.count(name) ? processors[name]->attemptBytes : std::string("<none>");
    }

    bool refuseProcessors = false;
    // Runs on the worker as it asks for a processor, before the request of its segment.
    std::function<void()> onCreate;
    // The tests read these directly, and only once WaitFinished has returned or the dispatcher is
    // gone.
    std::map<std::wstring, std::unique_ptr<RecordingProcessor>> processors;
    std::map<std::wstring, int32_t> results;
    int finished = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// A task for a file the server serves.
DownloadTaskInfo Task(const std::wstring& name, int64_t start, uint32_t length, const std::wstring& file = L"/p.bin") {
    return testsupport::DownloadTask(name, start, length, FaultServer::Url(file));
}

// Bytes cycle through 50 characters, so a range taken at an offset that is not a multiple of 50
// bytes shows up as different text.
std::string Content(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + (i % 50)));
    return s;
}

// Objects made since this one, itself not counted.
int MadeSince(const CCustomInstanceID& probe) { return CCustomInstanceID().m_nInstanceId - probe.m_nInstanceId - 1; }

class DispatcherTest : public TransportTest {
protected:
    // The owner is attached before any task is added, so every worker sees it.
    void SetUp() override {
        TransportTest::SetUp();
        ASSERT_TRUE(FaultServer::PutFile("p.bin", content));
        dispatcher = std::make_unique<DownloaderTaskDispatcher>(Environment());
        dispatcher->m_pProcessor = &owner;
    }
    void TearDown() override {
        dispatcher.reset();  // before the owner goes
        TransportTest::TearDown();
    }
    // Empty when the request carried no Range line.
    std::string Range(const RecordedRequest& r) {
        for (const std::string& line : r.headers)
            if (line.rfind("Range:", 0) == 0) return line;
        return "";
    }

    const std::string content = Content(1000);
    Owner owner;
    std::unique_ptr<DownloaderTaskDispatcher> dispatcher;
};

// Tasks arrive out of order. The dispatcher sorts the vector by start, merges a (0-99) and b
// (100-199) into one request for bytes 0-199, and sends c (300-399) on its own because 200-299
// lies between. Each processor still gets only its own 100 bytes.
TEST_F(DispatcherTest, AdjacentTasksTravelInOneRequestAndEachGetsItsBytes) {
    std::vector<DownloadTaskInfo> tasks = {Task(L"c", 300, 100), Task(L"b", 100, 100), Task(L"a", 0, 100)};
    ASSERT_EQ(dispatcher->AddTasks(tasks), 1);
    ASSERT_TRUE(owner.WaitFinished(1));
    EXPECT_EQ(tasks[0].name, L"a");  // sorted in place
    const std::vector<RecordedRequest> log = FaultServer::Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(Range(log[0]), "Range: bytes=0-199");
    EXPECT_EQ(Range(log[1]), "Range: bytes=300-399");
    EXPECT_EQ(owner.Bytes(L"a"), content.substr(0, 100));
    EXPECT_EQ(owner.Bytes(L"b"), content.substr(100, 100));
    EXPECT_EQ(owner.Bytes(L"c"), content.substr(300, 100));
    EXPECT_EQ(owner.results, (std::map<std::wstring, int32_t>{{L"a", 200}, {L"b", 200}, {L"c", 200}}));
    EXPECT_EQ(owner.finished, 1);
}

// Both tasks of the merged segment get the segment's code. The ten requests and ten pauses are the
// attempts of that one segment.
TEST_F(DispatcherTest, FailedRequestReportsEveryTaskOfItsSegment) {
    ASSERT_TRUE(FaultServer::AddRules(R"({"status": 404, "times": -1})"));
    std::vector<DownloadTaskInfo> tasks = {Task(L"a", 0, 10), Task(L"b", 10, 10)};
    dispatcher->AddTasks(tasks);
    ASSERT_TRUE(owner.WaitFinished(1));
    EXPECT_EQ(owner.results, (std::map<std::wstring, int32_t>{{L"a", 404}, {L"b", 404}}));
    EXPECT_EQ(FaultServer::Log().size(), 10u);  // ten attempts, one segment
    EXPECT_EQ(pauses, 10);
}

// With every processor refused, each task reports -1 and the server sees nothing, although a and b
// lie apart and would have formed two segments.
TEST_F(DispatcherTest, TasksWithoutProcessorsAreNotRequested) {
    owner.refuseProcessors = true;
    std::vector<DownloadTaskInfo> tasks = {Task(L"a", 0, 10), Task(L"b", 500, 10)};
    dispatcher->AddTasks(tasks);
    ASSERT_TRUE(owner.WaitFinished(1));
    EXPECT_EQ(owner.results, (std::map<std::wstring, int32_t>{{L"a", -1}, {L"b", -1}}));
    EXPECT_TRUE(FaultServer::Log().empty());
}

// An empty list is accepted, but it starts no worker, so the owner is never told of an end.
TEST_F(DispatcherTest, EmptyListReportsNothing) {
    std::vector<DownloadTaskInfo> none;
    EXPECT_EQ(dispatcher->AddTasks(none), 1);
    EXPECT_TRUE(dispatcher->IsIdle());
    EXPECT_EQ(owner.finished, 0);
}

// Every request is held until Release. MadeSince counts the numbered objects created since the
// probe, and the expectations count each new worker as one of them. The server's log is
// cumulative: batch1 sends 2 requests, batch2 brings the total to 5, and batch3's two segments,
// taken by the busy workers after a release, bring it to 7.
TEST_F(DispatcherTest, WorkerLimitAndPoolReuse) {
    dispatcher->m_nMaxWorkers = 3;
    ASSERT_TRUE(FaultServer::AddRules(R"({"hold": true, "times": -1})"));

    // Two segments: two workers.
    CCustomInstanceID first;
    std::vector<DownloadTaskInfo> batch1 = {Task(L"1a", 0, 10), Task(L"1b", 100, 10)};
    dispatcher->AddTasks(batch1);
    EXPECT_EQ(MadeSince(first), 2);
    ASSERT_TRUE(FaultServer::WaitForRequests(2));
    ASSERT_TRUE(FaultServer::Release());
    ASSERT_TRUE(owner.WaitFinished(1));

    // Three segments: the two pooled tasks and one new one.
    CCustomInstanceID second;
    std::vector<DownloadTaskInfo> batch2 = {Task(L"2a", 0, 10), Task(L"2b", 100, 10), Task(L"2c", 200, 10)};
    dispatcher->AddTasks(batch2);
    EXPECT_EQ(MadeSince(second), 1);
    ASSERT_TRUE(FaultServer::WaitForRequests(5));

    // Three workers are busy: more segments start none, the busy workers take them.
    CCustomInstanceID third;
    std::vector<DownloadTaskInfo> batch3 = {Task(L"3a", 300, 10), Task(L"3b", 400, 10)};
    dispatcher->AddTasks(batch3);
    EXPECT_EQ(MadeSince(third), 0);
    // The pool is at its limit, so batch3's segments wait in the queue.
    EXPECT_EQ(dispatcher->ActiveTaskCount(), 3u);
    ASSERT_TRUE(FaultServer::Release());
    ASSERT_TRUE(FaultServer::WaitForRequests(7));
    ASSERT_TRUE(FaultServer::Release());
    ASSERT_TRUE(owner.WaitFinished(2));
    EXPECT_EQ(owner.results.size(), 7u);
    for (const auto& r : owner.results) EXPECT_EQ(r.second, 200) << r.first.c_str();
    EXPECT_EQ(owner.finished, 2);  // once per batch that ran dry
    EXPECT_EQ(dispatcher->IdleTaskCount(), 3u);
}

TEST_F(DispatcherTest, StopAllReportsTheRunningRequestsAndKeepsTheQueue) {
    dispatcher->m_nMaxWorkers = 2;
    // Each answer stops after four bytes, so both workers are still inside a request when StopAll
    // comes.
    ASSERT_TRUE(FaultServer::AddRules(R"({"hold": true, "stall_after": 4, "times": -1})"));
    std::vector<DownloadTaskInfo> tasks = {Task(L"a", 0, 10), Task(L"b", 100, 10), Task(L"c", 200, 10)};
    dispatcher->AddTasks(tasks);
    ASSERT_TRUE(FaultServer::WaitForRequests(2));
    dispatcher->StopAll();
    ASSERT_TRUE(FaultServer::Release());
    ASSERT_TRUE(owner.WaitFinished(1));
    // The running requests report -2 and pause for no retry. c was never taken, so it stays
    // pending until ClearPending.
    EXPECT_EQ(owner.results, (std::map<std::wstring, int32_t>{{L"a", -2}, {L"b", -2}}));
    EXPECT_EQ(owner.finished, 1);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(dispatcher->PendingCount(), 1u);
    dispatcher->ClearPending();
    EXPECT_EQ(dispatcher->PendingCount(), 0u);
}

TEST_F(DispatcherTest, AStopBetweenTakingASegmentAndItsRequestHolds) {
    // The stop reaches the worker after it took its segment, while it gets the processors.
    owner.onCreate = [this] { dispatcher->StopAll(); };
    std::vector<DownloadTaskInfo> tasks = {Task(L"a", 0, 10), Task(L"b", 10, 10)};
    dispatcher->AddTasks(tasks);
    ASSERT_TRUE(owner.WaitFinished(1));
    EXPECT_EQ(owner.results, (std::map<std::wstring, int32_t>{{L"a", -2}, {L"b", -2}}));
    EXPECT_TRUE(FaultServer::Log().empty()) << "the stopped segment went out";
    EXPECT_EQ(pauses, 0);

    // The next batch is not touched by the old stop.
    owner.onCreate = nullptr;
    // The earlier stop applied only to the segment it caught, so c goes out and succeeds.
    std::vector<DownloadTaskInfo> next = {Task(L"c", 0, 10)};
    dispatcher->AddTasks(next);
    ASSERT_TRUE(owner.WaitFinished(2));
    EXPECT_EQ(owner.results[L"c"], 200);
    EXPECT_EQ(owner.Bytes(L"c"), content.substr(0, 10));
}

TEST_F(DispatcherTest, DestroyingStopsAndJoinsTheWorkers) {
    // After two bytes the answer stalls for 300 ms, which keeps the one request open while reset
    // runs.
    ASSERT_TRUE(FaultServer::AddRules(R"({"stall_ms": 300, "stall_after": 2})"));
    std::vector<DownloadTaskInfo> tasks = {Task(L"a", 0, 10)};
    dispatcher->AddTasks(tasks);
    ASSERT_TRUE(FaultServer::WaitForRequests(1));
    // reset stops the worker and joins it before returning, so its -2 result is already recorded.
    dispatcher.reset();
    // The worker has ended: its result is in, nothing runs on.
    EXPECT_EQ(owner.results, (std::map<std::wstring, int32_t>{{L"a", -2}}));
}

// The first m_getSegment call calls Start on the running task and returns 0. The worker must still
// carry out that Start, so it asks again and gets the /x segment, then asks a third time and gets
// 0. m_onFinished runs once.
TEST_F(TransportTest, StartArrivingAsTheWorkerRunsDryIsCarriedOut) {
    ASSERT_TRUE(FaultServer::PutFile("x", "xyz"));
    DownloaderTask task(Environment());
    int asked = 0;
    bool wanted = false;
    std::string body;
    std::unique_ptr<RecordingProcessor> processor;
    std::mutex mutex;
    std::condition_variable done;
    int finishedCount = 0;
    task.m_getSegment = [&](SegmentDownloadTaskInfo* segment) {
        ++asked;
        if (!wanted) {
            // Nothing to do yet; the owner's Start arrives right now, before the worker ends.
            wanted = true;
            // Start on a task whose worker is still running returns 1.
            EXPECT_EQ(task.Start(), 1);
            return 0;
        }
        if (asked > 2) return 0;
        DownloadTaskInfo info;
        info.url = FaultServer::Url(L"/x");
        *segment = SegmentDownloadTaskInfo(info);
        return 1;
    };
    task.m_createProcessor = [&](const DownloadTaskInfo& info) {
        processor = std::make_unique<RecordingProcessor>(info);
        return processor.get();
    };
    // processor is the one m_createProcessor made for this segment, so the record reads "200 xyz".
    task.m_onResult = [&](const DownloadTaskResultInfo& r) { body = std::to_string(r.result) + " " + processor->attemptBytes; };
    task.m_onFinished = [&](DownloaderTask*) {
        std::lock_guard<std::mutex> lock(mutex);
        ++finishedCount;
        done.notify_all();
    };
    ASSERT_EQ(task.Start(), 1);
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return finishedCount == 1; }));
    EXPECT_EQ(body, "200 xyz");
    EXPECT_EQ(asked, 3);
}

}  // namespace
