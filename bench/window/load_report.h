#ifndef VALO_BENCH_WINDOW_LOAD_REPORT_H_
#define VALO_BENCH_WINDOW_LOAD_REPORT_H_

#include <unistd.h>
#include <webkit2/webkit2.h>

namespace valo::bench {

// The descriptor the first load event is reported to; -1 once reported.
inline int loadReportFd = -1;

inline void reportFirstLoad(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || loadReportFd < 0) return;
  const char line[] = "loaded\n";
  (void)!write(loadReportFd, line, sizeof line - 1);
  close(loadReportFd);
  loadReportFd = -1;
}

// Writes "loaded" to `fd`, and closes it, when the page in `view` first fires its load
// event: the moment bench_window times both windows to, told the same way by each.
inline void reportLoadTo(WebKitWebView* view, int fd) {
  loadReportFd = fd;
  g_signal_connect(view, "load-changed", G_CALLBACK(reportFirstLoad), nullptr);
}

}  // namespace valo::bench

#endif  // VALO_BENCH_WINDOW_LOAD_REPORT_H_
