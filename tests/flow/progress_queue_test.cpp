// The one channel from worker threads to the flow, woken the way the launcher window is: a real
// window and real posted messages. Every state arrives once and in order, progress is coalesced
// into one waiting message with the latest counts, and a post the queue refuses is kept and
// posted again.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "flow/progress_queue.h"
#include "resources/progress_info.h"

namespace {

constexpr UINT kMessage = WM_USER + 100;

// A record that counts its live copies, so that a lost or leaked record shows.
std::atomic<int> g_liveRecords{0};
struct CountedRecord : ResourceManagerProgressInfoBase {
    explicit CountedRecord(int initial) : value(initial) { ++g_liveRecords; }
    CountedRecord(const CountedRecord& other) : ResourceManagerProgressInfoBase(other), value(other.value) {
        ++g_liveRecords;
    }
    ~CountedRecord() override { --g_liveRecords; }
    ResourceManagerProgressInfoBase* Clone() const override { return new CountedRecord(*this); }
    int value;
};

struct Received {
    int state;
    int value;  // the record's value, -1 without a record; for progress the downloaded bytes
};

// A message-only window of this thread whose handler takes one event from the queue for each
// message, as the launcher window does.
class Receiver {
public:
    Receiver() {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"trovan.test.mailbox";
        ::RegisterClassW(&windowClass);
        window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   windowClass.hInstance, this);
    }
    ~Receiver() {
        if (::IsWindow(window)) ::DestroyWindow(window);
    }

    // Handles every message waiting now.
    void Pump() {
        MSG message;
        while (::PeekMessageW(&message, window, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }

    HWND window = nullptr;
    ProgressQueue* mailbox = nullptr;
    std::vector<Received> received;

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        }
        auto* self = reinterpret_cast<Receiver*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == kMessage && self != nullptr && self->mailbox != nullptr) {
            ProgressEvent event;
            if (!self->mailbox->Take(&event)) return 0;
            std::unique_ptr<ResourceManagerProgressInfoBase> record = std::move(event.record);
            int value = -1;
            if (auto* counted = dynamic_cast<CountedRecord*>(record.get())) value = counted->value;
            if (auto* progress = dynamic_cast<ResourceManagerUpdateProgressInfo*>(record.get())) {
                value = static_cast<int>(progress->downloadedBytes);
            }
            self->received.push_back({event.state, value});
            return 0;
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

// The post function of the window's wake with a switch that makes the queue refuse posts, and a count
// of the progress messages it let through.
struct Queue {
    std::atomic<bool> full{false};
    std::atomic<int> progressPosts{0};
    std::atomic<int> refused{0};

    PostFunction Function() {
        return [this](HWND window, UINT message, WPARAM state, LPARAM record) {
            if (full) {
                ++refused;
                return false;
            }
            if (static_cast<int>(state) == ProgressDownloadProgress) ++progressPosts;
            return ::PostMessageW(window, message, state, record) != FALSE;
        };
    }
};

std::unique_ptr<ResourceManagerProgressInfoBase> Progress(int64_t done) {
    return std::make_unique<ResourceManagerUpdateProgressInfo>(done, 1000000);
}

TEST(ProgressQueue, AFloodOfProgressIsOneWaitingMessageWithTheLatestCounts) {
    Receiver receiver;
    Queue queue;
    ProgressQueue mailbox(MessageWake(receiver.window, kMessage, queue.Function()));
    receiver.mailbox = &mailbox;

    // A worker reports every chunk while the window is busy elsewhere.
    std::thread worker([&] {
        mailbox.Post(ProgressGameUpdateBegin, nullptr);
        for (int done = 1; done <= 100000; ++done) mailbox.Post(ProgressDownloadProgress, Progress(done));
    });
    worker.join();
    EXPECT_EQ(queue.progressPosts, 1);
    receiver.Pump();
    ASSERT_EQ(receiver.received.size(), 2u);
    EXPECT_EQ(receiver.received[0].state, ProgressGameUpdateBegin);
    EXPECT_EQ(receiver.received[1].state, ProgressDownloadProgress);
    EXPECT_EQ(receiver.received[1].value, 100000);

    // Once that message is taken, the next report is posted again.
    mailbox.Post(ProgressDownloadProgress, Progress(100001));
    mailbox.Post(ProgressResourcesReady, nullptr);
    receiver.Pump();
    ASSERT_EQ(receiver.received.size(), 4u);
    EXPECT_EQ(receiver.received[2].value, 100001);
    EXPECT_EQ(receiver.received[3].state, ProgressResourcesReady);
    EXPECT_EQ(queue.progressPosts, 2);
}

TEST(ProgressQueue, RefusedPostsAreKeptInOrderAndPostedLater) {
    Receiver receiver;
    Queue queue;
    {
        ProgressQueue mailbox(MessageWake(receiver.window, kMessage, queue.Function()));
        receiver.mailbox = &mailbox;
        const std::vector<int> states = {ProgressLocalCheckBegin, ProgressLocalCheckEnd, ProgressServerCompareBegin,
                                         ProgressServerCompareEnd, ProgressGameUpdateBegin};
        mailbox.Post(states[0], std::make_unique<CountedRecord>(0));
        queue.full = true;  // the window's queue is full from here on
        std::thread worker([&] {
            for (size_t i = 1; i < states.size(); ++i) {
                mailbox.Post(states[i], std::make_unique<CountedRecord>(static_cast<int>(i)));
                mailbox.Post(ProgressDownloadProgress, Progress(static_cast<int64_t>(i)));
            }
            mailbox.Post(ProgressServerLoadFailed, std::make_unique<CountedRecord>(404));
        });
        worker.join();
        EXPECT_GT(queue.refused, 0);
        EXPECT_EQ(mailbox.BacklogSize(), 6u);  // four states, one progress message, the failure
        receiver.Pump();
        ASSERT_EQ(receiver.received.size(), 1u);

        // The queue drains; the window's timer flushes what waited.
        queue.full = false;
        mailbox.Flush();
        receiver.Pump();
        EXPECT_EQ(mailbox.BacklogSize(), 0u);
        std::vector<int> arrived;
        for (const Received& r : receiver.received) arrived.push_back(r.state);
        EXPECT_EQ(arrived, (std::vector<int>{ProgressLocalCheckBegin, ProgressLocalCheckEnd, ProgressDownloadProgress,
                                             ProgressServerCompareBegin, ProgressServerCompareEnd,
                                             ProgressGameUpdateBegin, ProgressServerLoadFailed}));
        for (size_t i = 0; i < receiver.received.size(); ++i) {
            if (receiver.received[i].state == ProgressDownloadProgress) {
                EXPECT_EQ(receiver.received[i].value, 4);  // the latest counts
            }
        }
        EXPECT_EQ(receiver.received.back().value, 404);
        receiver.mailbox = nullptr;
    }
    EXPECT_EQ(g_liveRecords, 0);
}

TEST(ProgressQueue, TheWindowNeverWaitsForAWorkerThatIsPosting) {
    // A post can take long on a busy machine, and the worker making it holds the queue's
    // backlog meanwhile: the window's timer and its progress messages must not wait for it.
    Receiver receiver;
    HANDLE inside = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    constexpr DWORD kLongestWaitMs = 30000;  // only reached when the window did wait
    std::atomic<bool> releasedInTime{false};
    ProgressQueue mailbox(MessageWake(receiver.window, kMessage, [&](HWND window, UINT message, WPARAM state, LPARAM record) {
        if (static_cast<int>(state) == ProgressServerCompareBegin) {
            ::SetEvent(inside);
            releasedInTime = ::WaitForSingleObject(release, kLongestWaitMs) == WAIT_OBJECT_0;
        }
        return ::PostMessageW(window, message, state, record) != FALSE;
    }));
    receiver.mailbox = &mailbox;
    mailbox.Post(ProgressDownloadProgress, Progress(1));
    receiver.Pump();
    mailbox.Post(ProgressDownloadProgress, Progress(2));

    std::thread worker([&] { mailbox.Post(ProgressServerCompareBegin, nullptr); });
    ASSERT_EQ(::WaitForSingleObject(inside, kLongestWaitMs), WAIT_OBJECT_0);
    // The worker is inside its post now. The window's timer and its progress message go on.
    mailbox.Flush();
    mailbox.Post(ProgressDownloadProgress, Progress(3));  // a report the waiting message carries
    receiver.Pump();
    ::SetEvent(release);
    worker.join();
    EXPECT_TRUE(releasedInTime);
    ASSERT_EQ(receiver.received.size(), 2u);
    EXPECT_EQ(receiver.received[1].state, ProgressDownloadProgress);
    EXPECT_EQ(receiver.received[1].value, 3);

    receiver.Pump();
    ASSERT_EQ(receiver.received.size(), 3u);
    EXPECT_EQ(receiver.received[2].state, ProgressServerCompareBegin);
    receiver.mailbox = nullptr;
    ::CloseHandle(inside);
    ::CloseHandle(release);
}

TEST(ProgressQueue, NothingIsKeptForAWindowThatIsGone) {
    Queue queue;
    {
        Receiver receiver;
        ProgressQueue mailbox(MessageWake(receiver.window, kMessage, queue.Function()));
        ::DestroyWindow(receiver.window);
        mailbox.Post(ProgressServerLoadFailed, std::make_unique<CountedRecord>(1));
        EXPECT_EQ(mailbox.BacklogSize(), 0u);
    }
    EXPECT_EQ(g_liveRecords, 0);
}

}  // namespace
