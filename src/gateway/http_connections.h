#ifndef VALO_GATEWAY_HTTP_CONNECTIONS_H_
#define VALO_GATEWAY_HTTP_CONNECTIONS_H_

#include <curl/curl.h>

#include <mutex>

namespace valo {

// The connections, TLS sessions and name lookups that the requests of one client share,
// so that a session's requests to its gateway go over one kept-alive connection instead
// of a new TCP connection and TLS handshake each. Every request still has its own handle
// with its own options, time-outs and errors; only what lies under them is reused. A
// connection the server has closed meanwhile is noticed and replaced by libcurl before
// the request is sent on it.
//
// Give it only to requests that verify servers the same way (one pinned CA text): a
// reused connection is not verified again. Requests may come from several threads.
class HttpConnections {
 public:
  HttpConnections();
  // Closes the connections kept; no request may be running.
  ~HttpConnections();
  HttpConnections(const HttpConnections&) = delete;
  HttpConnections& operator=(const HttpConnections&) = delete;

  // Makes `curl` use the shared connections; false (and nothing changed) when libcurl
  // could not set up sharing, in which case the request simply opens its own.
  bool attach(CURL* curl);

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);

  CURLSH* share_ = nullptr;
  // One lock per kind of shared data, as libcurl asks for them.
  std::mutex locks_[CURL_LOCK_DATA_LAST];
};

}  // namespace valo

#endif  // VALO_GATEWAY_HTTP_CONNECTIONS_H_
