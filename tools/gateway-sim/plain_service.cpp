/*
 * Serves the plain HTTP routes: the deployment template, named downloads and the address echo
 * services, each shaped by the shared scenario. Each handler numbers a journal entry, copies its
 * scenario section under the state mutex, then works unlocked, so a delay or file read blocks no
 * other handler; each request is journalled once before its body is set. Routes capture state and
 * journal by reference, so both must outlive the server.
 */
#include "plain_service.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "wire_form.h"

namespace valo::sim {
namespace {

// Returns a copy of scenario[section][name]; null when the section is missing, is not an object,
// or lacks the name.
Json lookup(SimState& state, const char* section, const std::string& name) {
  std::lock_guard<std::mutex> lock(state.mutex);
  auto part = state.scenario.find(section);
  if (part == state.scenario.end() || !part->is_object()) return nullptr;
  auto item = part->find(name);
  return item == part->end() ? Json(nullptr) : *item;
}

// The lock keeps seq unique and increasing across concurrent handlers.
Json baseEntry(SimState& state, const httplib::Request& request,
               const std::string& listener = "http") {
  std::lock_guard<std::mutex> lock(state.mutex);
  return {{"seq", state.nextSeq++},
          {"listener", listener},
          {"method", request.method},
          {"path", request.path}};
}

// Text wins over file, and file over size; an unreadable file gives an empty body. Size 28 gives
// the alphabet followed by "ab".
std::string downloadContent(const Json& item) {
  if (item.contains("text")) return item.value("text", "");
  if (item.contains("file")) {
    std::ifstream in(item.value("file", ""), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t size = item.value("size", 0);
  std::string content(size, '\0');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
  return content;
}

void serveEcho(SimState& state, Journal& journal, const httplib::Request& request,
               httplib::Response& response, const std::string& which) {
  Json entry = baseEntry(state, request, "echo" + which);
  entry["service"] = "echo" + which;
  entry["accept"] = acceptHeaderOf(request);
  Json config = lookup(state, "echo", which);
  // The config is a copy, so the wait holds no lock; a failed wait is journalled as stopped and
  // answered 503.
  if (config.is_object() && config.value("delayMs", 0) > 0 &&
      !state.delays.wait(config.value("delayMs", 0))) {
    entry["status"] = "stopped";
    journal.write(entry);
    response.status = 503;
    return;
  }
  int status = config.is_object() ? config.value("status", 200) : 200;
  std::string body = config.is_object() && config.contains("body") ? config.value("body", "")
                                                                   : request.remote_addr + "\r\n";
  entry["status"] = status;
  entry["reply"] = body;
  journal.write(entry);
  response.status = status;
  response.set_content(body, "text/plain");
}

void serveTemplate(SimState& state, Journal& journal, const httplib::Request& request,
                   httplib::Response& response) {
  Json entry = baseEntry(state, request);
  entry["service"] = "template";
  entry["contentType"] = request.get_header_value("Content-Type");
  entry["body"] = request.body;
  // Only POST bodies are parsed; each parsed field becomes a name/value pair, in order.
  if (request.method == "POST") {
    FormParse form = parseForm(request.body);
    Json params = Json::array();
    for (const FormField& field : form.fields) {
      params.push_back({{"name", field.key}, {"value", field.value}});
    }
    entry["params"] = params;
    entry["violations"] = form.violations;
  }
  Json page;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    page = state.scenario.value("template", Json(""));
  }
  // An object template follows the download rules, a string is served as is, and anything else
  // gives an empty page.
  const std::string text = page.is_object()   ? downloadContent(page)
                           : page.is_string() ? page.get<std::string>()
                                              : std::string();
  entry["status"] = 200;
  journal.write(entry);
  response.set_content(text, "text/html; charset=UTF-8");
}

void serveDownload(SimState& state, Journal& journal, const httplib::Request& request,
                   httplib::Response& response) {
  Json entry = baseEntry(state, request);
  // The route's capture, limited to letters, digits, dot, underscore and hyphen.
  const std::string name = request.matches[1];
  entry["service"] = "download";
  entry["accept"] = acceptHeaderOf(request);
  entry["name"] = name;
  Json item = lookup(state, "downloads", name);
  if (!item.is_object()) {
    entry["status"] = 404;
    journal.write(entry);
    response.status = 404;
    response.set_content("no such download", "text/plain");
    return;
  }
  int status = item.value("status", 200);
  entry["status"] = status;
  entry["download"] = item;
  if (status != 200) {
    journal.write(entry);
    response.status = status;
    response.set_content("download refused", "text/plain");
    return;
  }
  // Shared so the providers, which run after this handler returns, keep the content alive; the
  // journal gets the full size even when the body is truncated.
  auto content = std::make_shared<std::string>(downloadContent(item));
  entry["length"] = content->size();
  journal.write(entry);

  const char* type = "application/octet-stream";
  if (item.value("noContentLength", false)) {
    // Each call sends up to 1000 bytes from offset and ends the stream once offset reaches the
    // size.
    response.set_chunked_content_provider(type, [content](size_t offset, httplib::DataSink& sink) {
      if (offset < content->size()) {
        size_t n = std::min<size_t>(1000, content->size() - offset);
        sink.write(content->data() + offset, n);
      } else {
        sink.done();
      }
      return true;
    });
    return;
  }
  // The full size is still announced; a truncateAt past the size changes nothing.
  size_t limit =
      item.contains("truncateAt") ? item.value("truncateAt", size_t{0}) : content->size();
  response.set_content_provider(
      content->size(), type,
      [content, limit](size_t offset, size_t length, httplib::DataSink& sink) {
        if (offset >= limit) return false;  // closes the connection short of the length
        // With size 4096 and truncateAt 2500, the pieces are 1000, 1000 and 500; then offset 2500
        // returns false, and the client gets 2500 of the 4096 bytes.
        size_t n = std::min({length, limit - offset, size_t{1000}});
        sink.write(content->data() + offset, n);
        return true;
      });
}

}  // namespace

void installTemplateRoute(httplib::Server& server, SimState& state, Journal& journal) {
  auto templateHandler = [&](const httplib::Request& request, httplib::Response& response) {
    serveTemplate(state, journal, request, response);
  };
  server.Get("/template", templateHandler);
  server.Post("/template", templateHandler);
}

void installPlainRoutes(httplib::Server& server, SimState& state, Journal& journal) {
  installTemplateRoute(server, state, journal);
  server.Get(R"(/download/([A-Za-z0-9._-]+))",
             [&](const httplib::Request& request, httplib::Response& response) {
               serveDownload(state, journal, request, response);
             });
}

void installEchoRoute(httplib::Server& server, SimState& state, Journal& journal,
                      const std::string& which) {
  server.Get(
      "/", [&state, &journal, which](const httplib::Request& request, httplib::Response& response) {
        serveEcho(state, journal, request, response, which);
      });
}

}  // namespace valo::sim
