/*
 * Runs one HTTP request on a DownloaderTask. Send stores the parameters and starts the task, which
 * is made once and reused. The task asks TakeSegment for work, writes into the text processor, and
 * reports to OnTaskResult, which hands the body to OnResponse.
 */
#include "net/async_http_request.h"

#include <utility>

// The worker is stopped before the task, processor and parameters it uses are released.
AsyncHttpRequest::~AsyncHttpRequest() {
    StopWorker();
    m_pTask.reset();
    m_pTextProcessor.reset();
    m_pParams.reset();
}

void AsyncHttpRequest::StopWorker() {
    // Set before waiting, so that TakeSegment and OnTaskResult see the close.
    m_bClosing = true;
    if (m_pTask) m_pTask->StopAndWait();
}

int AsyncHttpRequest::Send(std::unique_ptr<AsyncHttpRequestParams> params) {
    m_pParams = std::move(params);
    // Re-arms the hand-out so that each Send yields exactly one segment.
    m_bHandedOut.exchange(0);
    if (!m_pTask) {
        m_pTask = std::make_unique<DownloaderTask>(m_environment);
        m_pTask->m_bJsonContentType = UseJsonContentType();
        m_pTask->m_nVerb = GetVerb();
        m_pTask->m_nAttempts = GetAttemptCount();
        m_pTask->m_getSegment = [this](SegmentDownloadTaskInfo* segment) { return TakeSegment(segment); };
        m_pTask->m_onFinished = [](DownloaderTask*) {};
        m_pTask->m_createProcessor = [this](const DownloadTaskInfo& task) { return CreateDataProcessor(task); };
        m_pTask->m_onResult = [this](const DownloadTaskResultInfo& result) { OnTaskResult(result); };
    }
    return m_pTask->Start();
}

int AsyncHttpRequest::TakeSegment(SegmentDownloadTaskInfo* segment) {
    if (segment == nullptr || m_bClosing) return 0;
    // The atomic exchange lets only the first ask since Send build the request; later asks get 0.
    if (m_bHandedOut.exchange(1) != 0) return 0;
    DownloadTaskInfo task;
    BuildRequest(&task.url, &task.postData);
    *segment = SegmentDownloadTaskInfo(task);  // the whole body: rangeStart -1, length 0
    return 1;
}

DownloadDataProcessor* AsyncHttpRequest::CreateDataProcessor(const DownloadTaskInfo& task) {
    m_pTextProcessor = std::make_unique<DownloadTextProcessor>(task);
    return m_pTextProcessor.get();
}

void AsyncHttpRequest::OnTaskResult(const DownloadTaskResultInfo& result) {
    std::string body;
    // Only a 200 reads the body; any other status reaches OnResponse with an empty body.
    if (result.result == 200 && m_pTextProcessor) m_pTextProcessor->GetData(&body);
    if (!m_bClosing) OnResponse(body, result.result);
    m_pTextProcessor.reset();
}
