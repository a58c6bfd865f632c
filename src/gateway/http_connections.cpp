/*
 * Keeps one libcurl share of connections, TLS sessions and DNS results for the handles passed to
 * attach. The constructor registers the static lock and unlock callbacks with this object as their
 * user data, so libcurl guards each kind of shared data with its own mutex.
 */
#include "gateway/http_connections.h"

#include "gateway/curl_handle.h"

namespace valo {

HttpConnections::HttpConnections() {
  initCurlLibrary();
  share_ = curl_share_init();
  if (share_ == nullptr) return;
  const bool ready =
      curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &HttpConnections::lock) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &HttpConnections::unlock) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
  // One failed option drops the whole share, so attach then returns false instead of handing out a
  // partly set-up share.
  if (!ready) {
    curl_share_cleanup(share_);
    share_ = nullptr;
  }
}

HttpConnections::~HttpConnections() {
  if (share_ != nullptr) curl_share_cleanup(share_);
}

bool HttpConnections::attach(CURL* curl) {
  return share_ != nullptr && curl_easy_setopt(curl, CURLOPT_SHARE, share_) == CURLE_OK;
}

void HttpConnections::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  // Kinds outside the array are ignored rather than indexing past locks_.
  if (data >= 0 && data < CURL_LOCK_DATA_LAST)
    static_cast<HttpConnections*>(self)->locks_[data].lock();
}

void HttpConnections::unlock(CURL*, curl_lock_data data, void* self) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST)
    static_cast<HttpConnections*>(self)->locks_[data].unlock();
}

}  // namespace valo
