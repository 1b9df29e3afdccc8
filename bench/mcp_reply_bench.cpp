// links: orvane_mcp
// MCP replies near their 512 KiB limit, handed over in the pieces libcurl delivers (16 KiB):
// an event stream of progress notifications ending in the answer, and a JSON document
// holding a large resource list.
#include "mcp/reply.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Two reply bodies are generated once, just under the size limit, and each is cut into pieces for
// a reader made anew in every pass. The event stream is fed until its reader reports the answer or
// an error, while the JSON document is fed to its end and then finished. Both readers are given id
// 7, the id written into the bodies.
constexpr std::size_t kPiece = 16 * 1024;

const std::string& progress_stream() {
    static const std::string body = [] {
        std::string text;
        const std::string answer =
            "data: {\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{\"contents\":[{\"text\":\"готово\"}]}}\n\n";
        // The answer's size is counted in each check, and a notification takes about 100 bytes, so
        // the last one fits in the 200 held back and the body stays below the limit.
        for (int i = 0; text.size() + answer.size() < orvane::mcp::kMaxReplyBytes - 200; ++i)
            text +=
                "event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\","
                "\"params\":{\"progress\":" +
                std::to_string(i) + "}}\n\n";
        return text + answer;
    }();
    return body;
}

const std::string& resource_list() {
    static const std::string body = [] {
        std::string text = "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{\"resources\":[";
        for (int i = 0; text.size() < orvane::mcp::kMaxReplyBytes - 200; ++i)
            text += "{\"uri\":\"file:///project/src/module_" + std::to_string(i) + ".cpp\",\"name\":\"модуль " +
                    std::to_string(i) + "\"},";
        // Every entry ends in a comma, so the last one is turned into the bracket that closes the
        // array; the two braces added next close the result and the message.
        text.back() = ']';
        return text + "}}";
    }();
    return body;
}

void McpEventStreamToAnswer(benchmark::State& state) {
    const std::string& body = progress_stream();
    for (auto _ : state) {
        orvane::mcp::EventStreamReader reader(7);
        bool answered = false;
        // The answer is the last event, so the reader must pass all the notifications first. The
        // body makes 32 pieces, the last one cut short by substr.
        for (std::size_t at = 0; at < body.size() && !answered; at += kPiece) {
            auto fed = reader.feed(std::string_view(body).substr(at, kPiece));
            answered = !fed || *fed;
        }
        benchmark::DoNotOptimize(answered);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * body.size()));
}
BENCHMARK(McpEventStreamToAnswer);

void McpJsonResourceList(benchmark::State& state) {
    const std::string& body = resource_list();
    for (auto _ : state) {
        orvane::mcp::JsonBodyReader reader(7);
        for (std::size_t at = 0; at < body.size(); at += kPiece)
            (void)reader.feed(std::string_view(body).substr(at, kPiece));
        // The document is complete only after the last piece, so the message is taken here, inside
        // the timed pass.
        auto message = reader.finish(200);
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * body.size()));
}
BENCHMARK(McpJsonResourceList);

}  // namespace

BENCHMARK_MAIN();
