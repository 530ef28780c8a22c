#include "resources/cdn_data_processors.h"

#include "app/text_helpers.h"
#include "resources/file_store.h"

int CDNResourceDataProcessor::BeginData(uint32_t /*contentLength*/) {
    m_written = 0;
    m_buffer.clear();
    if (m_pFile.IsOpen()) return 0;
    std::wstring parent;
    if (GetParentDirectory(TemporaryPath(), &parent) && !PathPresent(parent)) CreateDirectories(parent);
    DeleteFileIfExists(TemporaryPath());
    DeleteFileIfExists(TargetPath());
    return m_pFile.Open(TemporaryPath(), GENERIC_WRITE, 0, CREATE_ALWAYS) ? 1 : 0;
}

bool CDNResourceDataProcessor::Flush() {
    const bool ok = m_pFile.Write(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return ok;
}

int CDNResourceDataProcessor::WriteData(const char* data, uint32_t length) {
    if (!m_pFile.IsOpen()) return 0;
    // Chunks arrive a kilobyte at a time; gathering them saves a system call per chunk.
    m_buffer.append(data, length);
    m_written += static_cast<int32_t>(length);
    // A segment ends all its files' transfers together; a file whose range is complete gives
    // its buffer back at once instead of holding it until then.
    const bool complete = m_info.rangeStart >= 0 && static_cast<uint32_t>(m_written) >= m_info.rangeLength;
    if (m_buffer.size() >= kBufferBytes || complete) {
        if (!Flush()) return 0;
        if (complete) std::string().swap(m_buffer);
    }
    if (m_written > m_maxWritten) {
        if (m_onProgress) m_onProgress(m_written - m_maxWritten);
        m_maxWritten = m_written;
    }
    return 1;
}

int CDNResourceDataProcessor::EndData() {
    if (!m_pFile.IsOpen()) return 0;
    const bool flushed = Flush();
    int64_t size = 0;
    const bool sized = flushed && m_pFile.GetLength(&size);
    m_pFile.Close();
    if (!sized || size == 0) return 0;
    if (!GunzipFile(TargetPath(), TemporaryPath())) return 0;
    DeleteFileIfExists(TemporaryPath());
    return 1;
}

int CDNResourceDataProcessor::GetData(std::string* out) {
    out->clear();
    if (m_pFile.IsOpen() || !FileExists(TargetPath())) return 1;
    fw::File file;
    int64_t size = 0;
    if (!file.Open(TargetPath(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) || !file.GetLength(&size)) return 0;
    out->resize(static_cast<size_t>(size));
    size_t got = 0;
    // A file that shrank meanwhile is no whole copy either.
    if (!file.Read(&(*out)[0], out->size(), &got) || got != out->size()) {
        out->clear();
        return 0;
    }
    return 1;
}
