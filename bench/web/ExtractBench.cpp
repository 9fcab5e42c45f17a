// Extraction of channel details (UTF-8 check, parse and the six fields) from each saved
// preview page, beside gumbo's bare parse of the same page (default allocator, tree freed)
// and our document parse alone. Prints, per page, pages per second and the time ratios; the
// summary lines starting with "extract" are read by bs4_compare.sh.
#include <gumbo.h>

#include <cstdio>

#include "app/Services/ChannelInfoFetcher.h"
#include "bench/support/RatioReporter.h"
#include "platform/runtime/ReadFile.h"
#include "platform/web/HtmlDocument.h"

namespace {

const char* const kPages[] = {"channel-verified-durov.html", "group-2023.html", "bot-2021.html", "bot-2019.html"};

std::string readPage(const std::string& name) {
  return platform::readFile(std::string(WRENFOLD_FIXTURE_DIR) + "/telegram/" + name).valueOr("");
}

void extract(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    auto info = wrenfold::extractChannelInfo(page, "https://t.me/channel", 0);
    if (!info) state.SkipWithError("extraction failed");
    benchmark::DoNotOptimize(info);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

// Our parse alone (markup limits, arena parse, element list), for the share of the six fields.
void documentParse(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    auto document = platform::web::HtmlDocument::parse(page);
    benchmark::DoNotOptimize(document);
  }
  state.SetItemsProcessed(state.iterations());
}

void bareParse(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> pages;
  for (const char* name : kPages) {
    pages.emplace_back(name, readPage(name));
    if (pages.back().second.empty()) {
      std::fprintf(stderr, "cannot read the saved page %s\n", name);
      return 1;
    }
  }
  for (const auto& [name, page] : pages) {
    benchmark::RegisterBenchmark(("extract/" + name).c_str(), extract, page)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("document_parse/" + name).c_str(), documentParse, page)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("gumbo_parse/" + name).c_str(), bareParse, page)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n");
  for (const auto& [name, page] : pages) {
    const double extractTime = reporter.realTime("extract/" + name);
    const double parseTime = reporter.realTime("gumbo_parse/" + name);
    const double documentTime = reporter.realTime("document_parse/" + name);
    if (extractTime <= 0) continue;
    std::printf("extract %s %.0f pages/s", name.c_str(), 1e6 / extractTime);
    if (parseTime > 0) std::printf(", extraction time / gumbo's bare parse time %.2f", extractTime / parseTime);
    if (documentTime > 0) std::printf(", / our document parse time %.2f", extractTime / documentTime);
    std::printf("\n");
  }
  return 0;
}
