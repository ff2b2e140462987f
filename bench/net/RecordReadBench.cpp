// Reading a 10 MB QueryWisdomBeamPieceInfoResponse into records, next to simdjson's own full
// parse of the same bytes and the same mapping written with nlohmann-json. Allocations per parse
// are counted by a global operator new.
// The counting operator new below pairs malloc with free; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <engine/json/JsonRecord.h>
#include <net/records/NetRecords.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_Allocations{0};
} // namespace

void* operator new(size_t n) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace orvex;

const std::string& Reply() {
    static const std::string text = [] {
        QueryWisdomBeamPieceInfoResponse r;
        int i = 0;
        std::string out;
        while (out.size() < 10u * 1000 * 1000) {
            for (int k = 0; k < 1000; ++k, ++i) {
                QueryWisdomBeamPieceInfoResult b;
                b.beam_field_id = 103;
                b.beam_field_name = "一号预制梁场";
                b.daily_progress_info_name = "青龙河特大桥左幅第" + std::to_string(i % 40) + "跨";
                b.daily_progress_info_serial =
                    std::to_string(i / 10) + "-" + std::to_string(i % 10);
                b.daily_progress_info_type = "T梁";
                b.wisdom_beam_piece_position = i % 4;
                b.daily_progress_info_length = "30";
                b.daily_progress_info_tong = "C50";
                b.wisdom_beam_piece_status = i % 8;
                b.daily_progress_info_bz_num = "BZ-0" + std::to_string(i % 9);
                b.daily_progress_info_lm_num = "LM-0" + std::to_string(i % 7);
                b.daily_progress_info_cl_num = "CL-0" + std::to_string(i % 5);
                b.daily_progress_info_bz = "2024-03-01 08:30:00";
                b.daily_progress_info_lm = "2024-03-03 10:00:00";
                b.daily_progress_info_jz = "2024-03-04 14:20:00";
                b.daily_progress_info_yh = "2024-03-05 09:00:00";
                b.daily_progress_info_zl = "2024-03-12 16:45:00";
                b.daily_progress_info_yf = "2024-03-14 11:10:00";
                b.daily_progress_info_cl = "";
                r.result.push_back(std::move(b));
            }
            out = ToJson(r);
        }
        return out;
    }();
    return text;
}

// Strings longer than the small-string buffer each cost the record one allocation.
size_t OwnedAllocations(const QueryWisdomBeamPieceInfoResponse& r) {
    size_t n = 1; // the result array, sized once
    for (const auto& b : r.result) {
        for (const std::string* s :
             {&b.beam_field_name, &b.daily_progress_info_name, &b.daily_progress_info_serial,
              &b.daily_progress_info_type, &b.daily_progress_info_length,
              &b.daily_progress_info_tong, &b.daily_progress_info_bz_num,
              &b.daily_progress_info_lm_num, &b.daily_progress_info_cl_num,
              &b.daily_progress_info_bz, &b.daily_progress_info_lm, &b.daily_progress_info_jz,
              &b.daily_progress_info_yh, &b.daily_progress_info_zl, &b.daily_progress_info_yf,
              &b.daily_progress_info_cl})
            n += s->size() > 15;
    }
    return n;
}

void BM_ReadRecords(benchmark::State& state) {
    std::string text = Reply();
    text.reserve(text.size() + 64);
    size_t allocations = 0;
    // The last parse's records, counted after the loop so the count is not timed. Each
    // iteration still destroys one parse's records (the previous one, swapped out here).
    QueryWisdomBeamPieceInfoResponse last;
    for (auto _ : state) {
        QueryWisdomBeamPieceInfoResponse r;
        std::string error;
        const size_t before = g_Allocations.load();
        if (!ReadJson(text, r, error, text.capacity())) state.SkipWithError(error.c_str());
        allocations = g_Allocations.load() - before;
        benchmark::DoNotOptimize(r);
        std::swap(r, last);
    }
    const size_t owned = OwnedAllocations(last), records = last.result.size();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["records"] = static_cast<double>(records);
    state.counters["allocs"] = static_cast<double>(allocations);
    // Allocations beyond the records' own strings and their one result array.
    state.counters["allocs_beyond_strings"] =
        static_cast<double>(allocations) - static_cast<double>(owned);
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

// simdjson's full parse of the same bytes (DOM: every value validated and put on its tape).
void BM_SimdjsonBareParse(benchmark::State& state) {
    const std::string& text = Reply();
    simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (parser.parse(padded).get(doc)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SimdjsonBareParse)->Unit(benchmark::kMillisecond);

// The two halves of a record read, each at its floor, to show what a read can reach against
// the DOM parse above.
//
// simdjson's on-demand front end (the one the records use) visiting every field of every
// result and taking each value as a view or a number: the walk a read cannot skip, with no
// record built and no byte copied.
void BM_SimdjsonOnDemandWalk(benchmark::State& state) {
    std::string text = Reply();
    text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        size_t sum = 0;
        simdjson::ondemand::document doc;
        if (parser.iterate(text.data(), text.size(), text.capacity()).get(doc))
            state.SkipWithError("iterate failed");
        simdjson::ondemand::array results;
        if (doc["result"].get_array().get(results)) state.SkipWithError("no result array");
        for (auto item : results) {
            simdjson::ondemand::object o;
            if (item.get_object().get(o)) state.SkipWithError("not an object");
            for (auto field : o) {
                simdjson::ondemand::value v = field.value();
                std::string_view sv;
                int64_t n = 0;
                if (v.get_string().get(sv) == simdjson::SUCCESS) sum += sv.size();
                else if (v.get_int64().get(n) == simdjson::SUCCESS) sum += static_cast<size_t>(n);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SimdjsonOnDemandWalk)->Unit(benchmark::kMillisecond);

// Building the same records from values already at hand (no JSON at all): the strings each
// record owns, copied and, when longer than the small-string buffer, allocated; the previous
// read's records freed, as every read does.
void BM_BuildRecordsOnly(benchmark::State& state) {
    QueryWisdomBeamPieceInfoResponse source;
    std::string error;
    if (!ReadJson(Reply(), source, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    QueryWisdomBeamPieceInfoResponse last;
    for (auto _ : state) {
        QueryWisdomBeamPieceInfoResponse r;
        r.result.reserve(source.result.size());
        for (const QueryWisdomBeamPieceInfoResult& b : source.result) {
            QueryWisdomBeamPieceInfoResult& c = r.result.emplace_back();
            // Through views, as a reader hands them over: no copy constructor shortcut.
            auto copy = [](std::string& to, const std::string& from) {
                to = std::string(std::string_view(from));
            };
            c.beam_field_id = b.beam_field_id;
            copy(c.beam_field_name, b.beam_field_name);
            copy(c.daily_progress_info_name, b.daily_progress_info_name);
            copy(c.daily_progress_info_serial, b.daily_progress_info_serial);
            copy(c.daily_progress_info_type, b.daily_progress_info_type);
            c.wisdom_beam_piece_position = b.wisdom_beam_piece_position;
            copy(c.daily_progress_info_length, b.daily_progress_info_length);
            copy(c.daily_progress_info_tong, b.daily_progress_info_tong);
            c.wisdom_beam_piece_status = b.wisdom_beam_piece_status;
            copy(c.daily_progress_info_bz_num, b.daily_progress_info_bz_num);
            copy(c.daily_progress_info_lm_num, b.daily_progress_info_lm_num);
            copy(c.daily_progress_info_cl_num, b.daily_progress_info_cl_num);
            copy(c.daily_progress_info_bz, b.daily_progress_info_bz);
            copy(c.daily_progress_info_lm, b.daily_progress_info_lm);
            copy(c.daily_progress_info_jz, b.daily_progress_info_jz);
            copy(c.daily_progress_info_yh, b.daily_progress_info_yh);
            copy(c.daily_progress_info_zl, b.daily_progress_info_zl);
            copy(c.daily_progress_info_yf, b.daily_progress_info_yf);
            copy(c.daily_progress_info_cl, b.daily_progress_info_cl);
        }
        benchmark::DoNotOptimize(r);
        std::swap(r, last);
    }
    state.counters["records"] = static_cast<double>(last.result.size());
}
BENCHMARK(BM_BuildRecordsOnly)->Unit(benchmark::kMillisecond);

void FromNlohmann(const nlohmann::json& j, QueryWisdomBeamPieceInfoResult& b) {
    b.beam_field_id = j.value("beam_field_id", 0);
    b.beam_field_name = j.value("beam_field_name", "");
    b.daily_progress_info_name = j.value("daily_progress_info_name", "");
    b.daily_progress_info_serial = j.value("daily_progress_info_serial", "");
    b.daily_progress_info_type = j.value("daily_progress_info_type", "");
    b.wisdom_beam_piece_position = j.value("wisdom_beam_piece_position", 0);
    b.daily_progress_info_length = j.value("daily_progress_info_length", "");
    b.daily_progress_info_tong = j.value("daily_progress_info_tong", "");
    b.wisdom_beam_piece_status = j.value("wisdom_beam_piece_status", 0);
    b.daily_progress_info_bz_num = j.value("daily_progress_info_bz_num", "");
    b.daily_progress_info_lm_num = j.value("daily_progress_info_lm_num", "");
    b.daily_progress_info_cl_num = j.value("daily_progress_info_cl_num", "");
    b.daily_progress_info_bz = j.value("daily_progress_info_bz", "");
    b.daily_progress_info_lm = j.value("daily_progress_info_lm", "");
    b.daily_progress_info_jz = j.value("daily_progress_info_jz", "");
    b.daily_progress_info_yh = j.value("daily_progress_info_yh", "");
    b.daily_progress_info_zl = j.value("daily_progress_info_zl", "");
    b.daily_progress_info_yf = j.value("daily_progress_info_yf", "");
    b.daily_progress_info_cl = j.value("daily_progress_info_cl", "");
}

void BM_ReadRecordsNlohmann(benchmark::State& state) {
    const std::string& text = Reply();
    size_t allocations = 0;
    for (auto _ : state) {
        const size_t before = g_Allocations.load();
        QueryWisdomBeamPieceInfoResponse r;
        nlohmann::json j = nlohmann::json::parse(text);
        r.total_count = j.value("total_count", 0);
        r.total_pages = j.value("total_pages", 0);
        r.page = j.value("page", 0);
        r.page_size = j.value("page_size", 0);
        for (const auto& e : j.at("result")) FromNlohmann(e, r.result.emplace_back());
        allocations = g_Allocations.load() - before;
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["allocs"] = static_cast<double>(allocations);
}
BENCHMARK(BM_ReadRecordsNlohmann)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
