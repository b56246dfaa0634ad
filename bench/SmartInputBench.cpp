// Parse cost of typical input-bar lines; the bar parses on every keystroke.
#include "platform/Calendar.h"
#include "smartinput/NLParser.h"
#include "smartinput/TaskLinkDetector.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

// Times the task-line parser and the link detector over one shared list of sample lines. The two
// parse benchmarks pass a lambda that parses a single line to measureCorpus, which clocks each
// line separately and reports how the lines spread; they differ in whether the calendar is built
// once or for each parse. The link benchmark walks the same list but leaves all timing to the
// library, so it has no per-line figures.
const QStringList& corpus()
{
    // Built on the first call and shared from then on; callers fetch it before their timing loop,
    // so building it is never measured. In the long entries, adjacent literals join into one line,
    // so the comma alone ends an entry.
    static const QStringList lines{
        // Short, plain.
        "Buy milk",
        "Call mom",
        "Laundry",
        "Email Ann",
        "Book flights",
        "Renew passport",
        "Fix the leaking kitchen sink",
        "Read chapter 4",
        "Water plants",
        "Take out the trash",
        // Short, with phrases.
        "Pay rent !!!",
        "Call mom tomorrow",
        "Dinner tonight at 7pm",
        "Gym tomorrow morning",
        "Standup every weekday at 9:30",
        "Water plants daily",
        "Email Ann #Work",
        "Plan trip #\"Summer Holiday\"",
        "Dentist next friday at 10:30",
        "Pay rent every month !! #home",
        "Report friday night tomorrow",
        "Submit taxes by apr 15",
        "Renew insurance 3/15",
        "Review budget end of month",
        "Follow up in 2 weeks",
        "Team sync every monday at 9am #Work !!",
        "Birthday card every jan 15",
        "Invoice clients every 15th #Freelance",
        "Call Bob #",
        "Clean gutters every other month",
        "Lunch with Sam thu at 12:30pm",
        "Haircut sat morning",
        "Backup laptop every 2 weeks !!",
        "Stand by me by friday",
        "Sit in the sun",
        "Check oil next week",
        "Pick up groceries this afternoon",
        "Submit report eom !!!",
        "Renew domain annually",
        "Yoga every tue at 6pm",
        // With links.
        "Read https://example.com/article",
        "Review PR https://github.com/acme/app/pull/42 tomorrow !!",
        "Watch https://www.youtube.com/watch?v=dQw4w9WgXcQ tonight",
        "Book table https://restaurant.example.org/reserve?date=3/15 #Dinner",
        "Check (https://en.wikipedia.org/wiki/Foo_(bar)) for notes",
        "Send https://docs.example.com/guide#today to Ann at 5pm",
        "Save #\"links https://example.com/x\" now",
        "Compare https://a.example.com and https://b.example.com every friday",
        "Pay bill https://billing.example.net/account/123 by the 15th",
        "Read https://blog.example.com/2025/03/05/post.html this weekend",
        // Long.
        "Prepare the quarterly report for the board meeting, gather numbers from finance and marketing, "
        "and send the draft to Ann for review next friday at 3pm #Work !!!",
        "Plan the family holiday: compare flights and hotels, check passports, book the rental car and ask "
        "the neighbours to water the plants every other day #\"Summer Holiday\"",
        "Follow up with the contractor about the kitchen renovation quote, ask about the timeline and the "
        "permit, and remind him about the backsplash tiles tomorrow morning",
        "Go through https://github.com/acme/app/issues?q=is%3Aopen+label%3Abug and triage every open bug, "
        "then post a summary in the team channel by eom !!",
        "Write the onboarding guide for new hires covering laptop setup, accounts, the code review process "
        "and our release checklist in 2 weeks #Docs",
        "Call the bank about the mortgage renewal, compare the offer with https://rates.example.com/mortgage "
        "and decide before mar 31 !!!",
        "Draft the newsletter with the three product updates, the customer story and the event calendar, "
        "then schedule it for every 1st at 9am #Marketing",
        "Clean up the garage: sort tools, donate the old bike, recycle paint cans and sweep the floor this "
        "saturday afternoon",
        "Review the pull requests https://git.example.com/pr/101 https://git.example.com/pr/102 and "
        "https://git.example.com/pr/103 before the release tonight !!",
        "Renew the car registration, book the annual service and replace the wiper blades before winter, "
        "maybe in 3 months",
    };
    return lines;
}

// A fixed moment makes words such as "tomorrow" resolve to the same dates on every run. In the New
// York zone used below it is 10:30 on a Wednesday morning.
const mk::Timestamp kReference = mk::Timestamp::fromMillis(1741188600000); // 2025-03-05 15:30 UTC

// Times each input of the corpus on its own; `parseOne` parses one line. The
// figures are the median over inputs of each input's median time, the 90th
// percentile of those and the slowest input, named in the label.
template <typename ParseOne>
void measureCorpus(benchmark::State& state, ParseOne parseOne)
{
    const QStringList& lines = corpus();
    // One list of times per line, at the line's own position in the corpus.
    std::vector<std::vector<double>> samples(size_t(lines.size()));
    // One iteration is a pass over the whole corpus, so the library's own time is per pass, while
    // the counters set below are per line.
    for (auto _ : state) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            parseOne(lines.at(i));
            const auto end = std::chrono::steady_clock::now();
            // Stored after the second clock reading, so growing the vector stays out of the line's
            // sample, though it does count in the library's time for the pass.
            samples[size_t(i)].push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    std::vector<std::pair<double, qsizetype>> perInput;
    for (size_t i = 0; i < samples.size(); ++i) {
        std::vector<double>& s = samples[i];
        // A line has no samples if the loop above never ran, and there is then no median to take.
        if (s.empty())
            continue;
        // Puts only the middle element in its sorted place, which is cheaper than a full sort.
        // With an even count this is the upper of the two middle values: of 4 samples, index 2,
        // the third smallest.
        std::nth_element(s.begin(), s.begin() + qsizetype(s.size() / 2), s.end());
        // The index travels with the time so that the slowest line can still be named after
        // sorting.
        perInput.emplace_back(s[s.size() / 2], qsizetype(i));
    }
    // Pairs order by time first, and equal times by position in the corpus.
    std::sort(perInput.begin(), perInput.end());
    if (!perInput.empty()) {
        state.counters["median_us"] = perInput[perInput.size() / 2].first;
        // With the 60 lines above this is index 54, the 55th fastest. The multiplication comes
        // before the integer division, and the result stays below the size for any non-empty list.
        state.counters["p90_us"] = perInput[perInput.size() * 9 / 10].first;
        state.counters["max_us"] = perInput.back().first;
        // Cut to 40 characters, since the long entries would swamp the report.
        state.SetLabel(("slowest: " + lines.at(perInput.back().second).left(40)).toStdString());
    }
    state.counters["inputs"] = double(lines.size());
    // Counts lines rather than passes, so the reported rate is lines per second.
    state.SetItemsProcessed(state.iterations() * lines.size());
}

// One calendar for every parse.
void BM_ParseCorpus(benchmark::State& state)
{
    // Built before measuring starts, with a fixed zone and locale so that the figures do not vary
    // with the machine's settings.
    const mk::Calendar calendar(QStringLiteral("America/New_York"), QStringLiteral("en_US"));
    const QSet<QString> skipping;
    measureCorpus(state, [&](const QString& line) {
        // measureCorpus ignores what the lambda returns, so the result is consumed here; otherwise
        // the compiler could drop work whose result goes unused.
        benchmark::DoNotOptimize(mk::NLParser::parse(line, kReference, skipping, calendar));
    });
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMicrosecond);

// As the input bar and quick add parse: a calendar of the user's zone and
// locale built for each keystroke's parse, inside the timing.
void BM_ParseCorpusAsInputBar(benchmark::State& state)
{
    const QSet<QString> skipping;
    measureCorpus(state, [&](const QString& line) {
        benchmark::DoNotOptimize(mk::NLParser::parse(line, kReference, skipping, mk::Calendar()));
    });
}
// The unit applies to the library's time for a pass; the counters carry theirs in their names.
BENCHMARK(BM_ParseCorpusAsInputBar)->Unit(benchmark::kMicrosecond);

// Gives the cost of finding link segments alone, without date parsing or a calendar.
void BM_Segments(benchmark::State& state)
{
    const QStringList& lines = corpus();
    for (auto _ : state) {
        for (const QString& line : lines)
            benchmark::DoNotOptimize(mk::TaskLinkDetector::segments(line));
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_Segments)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
