/*
 * Downloads one URL into a new file while driving a progress window. downloadFile builds a
 * verified libcurl handle, points its write callback at a DownloadSink and maps the transfer's
 * outcome to a result code. The sink opens the file on the first body bytes, after checking that
 * the status is 200, buffers data into 1024-byte chunks and reports progress per chunk. finish()
 * writes the remainder and checks the length, while failure() deletes any file the sink created.
 */
#include "gateway/file_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "core/result_codes.h"
#include "gateway/curl_handle.h"

namespace valo {
namespace {

constexpr char kTitle[] = "檔案下載";
// Progress counts written chunks, so received_ trails the bytes delivered by up to 1023 until
// finish() writes the rest.
constexpr size_t kChunkSize = 1024;
constexpr int kMinPercentStep = 10;
// With no Content-Length, one update is shown each time another 262144 bytes have been written.
constexpr curl_off_t kUnknownLengthStep = 256 * 1024;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Receives the body: checks the status before the file is created, writes 1024-byte
// chunks (the unit the progress rule counts in) and updates the progress window.
class DownloadSink {
 public:
  DownloadSink(platform::Ui& ui, CURL* curl, const std::string& path)
      : ui_(ui), curl_(curl), path_(path) {}

  static size_t write(char* data, size_t size, size_t count, void* userData) {
    auto* sink = static_cast<DownloadSink*>(userData);
    // Returning less than size*count makes libcurl abort with a write error, which downloadFile
    // passes to failure().
    return sink->accept(data, size * count) ? size * count : 0;
  }

  // Called once the transfer has ended without a transport error.
  int finish() {
    // A 200 reply with an empty body never calls write, so the status check and file creation
    // happen here instead.
    if (!started_ && !start()) return failure();
    if (!pending_.empty() && !writeChunk(pending_)) return failure();
    pending_.clear();
    // For example, a Content-Length of 5000 with 4999 bytes received fails and removes the file.
    if (total_ && *total_ != received_) return failure();
    if (!file_ || std::fflush(file_.get()) != 0 || std::fclose(file_.release()) != 0) {
      return failure();
    }
    ui_.showProgress(kTitle, "", 100, 100, progressText());
    ui_.showProgress(kTitle, "", -1, 100, "檔案下載完成 ...");
    return code::kSuccess;
  }

  // Called when the transfer failed; removes whatever was written.
  int failure() {
    if (file_) {
      file_.reset();
      // Only a file this sink created is removed, since file_ is set only after the exclusive open
      // succeeded.
      std::remove(path_.c_str());
    }
    if (started_) ui_.showProgress(kTitle, "", -1, 100, "檔案下載失敗");
    return code::kFileDownloadFailed;
  }

 private:
  bool accept(const char* data, size_t length) {
    if (!started_ && !start()) return false;
    pending_.append(data, length);
    size_t offset = 0;
    // For example, 300 pending bytes plus 2000 new ones write two chunks and keep 252 bytes for
    // the next call or finish().
    while (pending_.size() - offset >= kChunkSize) {
      if (!writeChunk(std::string_view(pending_).substr(offset, kChunkSize))) return false;
      offset += kChunkSize;
    }
    pending_.erase(0, offset);
    return true;
  }

  // Status and length are known once the body begins (or the transfer has ended).
  bool start() {
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    // With redirects followed, this is the status of the final response.
    if (status != 200) return false;
    curl_off_t length = -1;
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) total_ = length;
    // A new file only the user can read, never one planted at the path (nor a link's
    // target): the caller removes any earlier file of its own first.
    const int fd =
        ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    file_.reset(::fdopen(fd, "wb"));
    if (!file_) {
      ::close(fd);
      ::unlink(path_.c_str());
      return false;
    }
    started_ = true;
    ui_.showProgress(kTitle, "", 0, 100, "開始下載檔案 ...");
    return true;
  }

  bool writeChunk(std::string_view chunk) {
    if (std::fwrite(chunk.data(), 1, chunk.size(), file_.get()) != chunk.size()) return false;
    received_ += static_cast<curl_off_t>(chunk.size());
    if (total_ && *total_ > 0) {
      int percent = static_cast<int>(received_ * 100 / *total_);
      // The step must be strictly more than 10 points: with lastPercent_ at 0, 11 percent is
      // shown, then the next value above 21.
      if (percent > lastPercent_ + kMinPercentStep) {
        lastPercent_ = percent;
        ui_.showProgress(kTitle, "", percent, 100, progressText());
      }
    } else if (received_ >= nextUnknownStep_) {
      nextUnknownStep_ += kUnknownLengthStep;
      ui_.showProgress(kTitle, "", 0, 100, progressText());
    }
    return true;
  }

  std::string progressText() const {
    return "檔案下載中, 已下載 " + std::to_string(received_ / 1024) + " KB  ...";
  }

  platform::Ui& ui_;
  CURL* curl_;
  const std::string& path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::string pending_;
  bool started_ = false;
  std::optional<curl_off_t> total_;
  curl_off_t received_ = 0;
  curl_off_t nextUnknownStep_ = kUnknownLengthStep;
  int lastPercent_ = 0;
};

}  // namespace

int downloadFile(platform::Ui& ui, const std::string& pinnedCaPem, const std::string& url,
                 const std::string& path) {
  if (url.empty()) return code::kUnknownError;
  CurlEasy curl = newCurlHandle(pinnedCaPem);
  if (!curl) return code::kUnknownError;
  CurlHeaderList headers = requestHeaders();
  if (!headers) return code::kUnknownError;
  CURL* h = curl.get();
  DownloadSink sink(ui, h, path);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DownloadSink::write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

  CURLcode result = curl_easy_perform(h);
  // These mean the URL itself could not be requested; no body arrived, so there is no file to
  // remove.
  if (result == CURLE_URL_MALFORMAT || result == CURLE_UNSUPPORTED_PROTOCOL) {
    return code::kUnknownError;
  }
  if (result != CURLE_OK) return sink.failure();
  return sink.finish();
}

}  // namespace valo
