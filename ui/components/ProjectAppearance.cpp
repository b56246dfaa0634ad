/*
 * Suggests icons for a project name and supplies the icon and colour tables with their spoken
 * names. The literal catalogue is converted to strings on first use, and the symbol list and the
 * lower-cased scoring table are both derived from that result, so a position means the same icon
 * in all of them. For a suggestion, the name is split into lower-cased words, each word is
 * compared with each keyword, and the points are summed per icon. The tables are function-local
 * statics that build one another on demand, so callers need no set-up call.
 */
#include "ui/components/ProjectAppearance.h"

#include "platform/TextUtil.h"
#include "ui/components/SystemColors.h"

#include <algorithm>

namespace mk {

namespace {

// One catalogue row as literals. The initializer_list does not own its keywords: their backing
// arrays live as long as kIcons only because the braces there initialise the rows in place. A row
// filled from a temporary list would be left dangling.
struct RawEntry {
    const char16_t* symbol;
    std::initializer_list<const char16_t*> keywords;
};

// Catalogue order is display order and the tie-break of suggestions.
const RawEntry kIcons[] = {
    {u"folder.fill",
     {u"folder", u"files", u"documents", u"organize", u"general", u"default", u"misc", u"miscellaneous"}},
    {u"star.fill", {u"star", u"favorite", u"important", u"priority", u"wishlist", u"top", u"rated", u"best"}},
    {u"heart.fill", {u"heart", u"love", u"favorite", u"health", u"wellness", u"care", u"valentine", u"relationship"}},
    {u"flag.fill", {u"flag", u"goals", u"milestone", u"target", u"quarterly", u"annual", u"objective"}},
    {u"bookmark.fill", {u"bookmark", u"saved", u"reference", u"later", u"read", u"watch"}},
    {u"tag.fill", {u"tag", u"label", u"price", u"deal", u"sale", u"discount", u"category"}},
    {u"pin.fill", {u"pin", u"pinned", u"location", u"important", u"remember"}},
    {u"lightbulb.fill",
     {u"idea", u"ideas", u"brainstorm", u"innovation", u"creative", u"invention", u"inspiration", u"think",
      u"brain dump"}},
    {u"calendar",
     {u"calendar", u"schedule", u"events", u"planning", u"appointments", u"dates", u"agenda", u"weekly", u"monthly"}},
    {u"clock.fill", {u"clock", u"time", u"routine", u"schedule", u"daily", u"hourly", u"timer", u"deadline"}},
    {u"house.fill",
     {u"house", u"home", u"property", u"chores", u"household", u"apartment", u"real estate", u"domestic", u"housing",
      u"rent", u"mortgage"}},
    {u"cart.fill", {u"cart", u"shopping", u"groceries", u"store", u"buy", u"purchase", u"errands", u"market"}},
    {u"gift.fill",
     {u"gift", u"present", u"birthday", u"holiday", u"christmas", u"wedding", u"anniversary", u"surprise"}},
    {u"leaf.fill",
     {u"leaf", u"garden", u"nature", u"plant", u"eco", u"green", u"sustainable", u"organic", u"yard", u"lawn",
      u"tree"}},
    {u"pawprint.fill", {u"pet", u"dog", u"cat", u"animal", u"puppy", u"kitten", u"vet", u"veterinary", u"walk"}},
    {u"cup.and.saucer.fill", {u"coffee", u"tea", u"drink", u"cafe", u"morning", u"beverage", u"break"}},
    {u"fork.knife",
     {u"food", u"cooking", u"meal", u"recipe", u"restaurant", u"dining", u"kitchen", u"eat", u"dinner", u"lunch",
      u"breakfast", u"prep"}},
    {u"drop.fill", {u"water", u"skincare", u"hydration", u"rain", u"cleaning", u"plumbing", u"liquid"}},
    {u"key.fill",
     {u"key", u"security", u"password", u"real estate", u"rental", u"property", u"lock", u"access", u"account"}},
    {u"bed.double.fill", {u"bed", u"sleep", u"bedroom", u"hotel", u"rest", u"night", u"guest"}},
    {u"briefcase.fill", {u"work", u"career", u"business", u"job", u"office", u"professional", u"corporate"}},
    {u"book.fill", {u"book", u"reading", u"study", u"learning", u"novel", u"textbook", u"course"}},
    {u"graduationcap.fill",
     {u"graduation", u"school", u"education", u"university", u"college", u"degree", u"student", u"academic", u"class"}},
    {u"doc.fill", {u"document", u"paperwork", u"legal", u"contract", u"form", u"file", u"report", u"tax"}},
    {u"chart.bar.fill",
     {u"chart", u"analytics", u"statistics", u"data", u"report", u"metrics", u"performance", u"review", u"quarterly"}},
    {u"building.2.fill",
     {u"building", u"office", u"corporate", u"company", u"business", u"headquarters", u"workplace"}},
    {u"person.fill", {u"personal", u"self", u"individual", u"me", u"profile", u"solo"}},
    {u"person.2.fill", {u"couple", u"partner", u"relationship", u"date", u"duo", u"pair", u"together", u"spouse"}},
    {u"person.3.fill", {u"team", u"group", u"family", u"meeting", u"committee", u"crew", u"squad", u"community"}},
    {u"backpack.fill", {u"school", u"student", u"kids", u"backpack", u"back to school", u"supplies", u"children"}},
    {u"books.vertical.fill", {u"library", u"collection", u"reading list", u"literature", u"bookshelf", u"study"}},
    {u"figure.run", {u"run", u"running", u"exercise", u"fitness", u"jog", u"marathon", u"training", u"5k", u"race"}},
    {u"dumbbell.fill", {u"gym", u"workout", u"weights", u"strength", u"lifting", u"exercise", u"fitness", u"training"}},
    {u"pills.fill", {u"medication", u"medicine", u"pharmacy", u"prescription", u"vitamins", u"supplements", u"health"}},
    {u"stethoscope", {u"doctor", u"medical", u"checkup", u"appointment", u"health", u"clinic", u"hospital", u"exam"}},
    {u"cross.case.fill", {u"emergency", u"first aid", u"hospital", u"medical", u"safety", u"urgent", u"preparedness"}},
    {u"brain.head.profile",
     {u"mental health", u"therapy", u"mindfulness", u"brain", u"psychology", u"meditation", u"counseling", u"mind"}},
    {u"airplane", {u"airplane", u"travel", u"flight", u"vacation", u"trip", u"international", u"airport"}},
    {u"car.fill", {u"car", u"driving", u"automotive", u"vehicle", u"maintenance", u"road", u"commute", u"auto"}},
    {u"bicycle", {u"bicycle", u"bike", u"cycling", u"commute", u"ride"}},
    {u"globe.americas.fill", {u"globe", u"world", u"international", u"global", u"travel", u"country", u"language"}},
    {u"map.fill", {u"map", u"directions", u"road trip", u"navigate", u"explore", u"route", u"itinerary", u"location"}},
    {u"suitcase.fill", {u"suitcase", u"packing", u"luggage", u"travel", u"vacation", u"trip", u"baggage"}},
    {u"tent.fill", {u"tent", u"camping", u"outdoor", u"adventure", u"hiking", u"nature", u"campsite"}},
    {u"paintbrush.fill", {u"paint", u"art", u"design", u"creative", u"drawing", u"illustration", u"color"}},
    {u"camera.fill", {u"camera", u"photo", u"photography", u"picture", u"shoot", u"snapshot", u"portrait"}},
    {u"music.note",
     {u"music", u"song", u"instrument", u"band", u"practice", u"piano", u"guitar", u"concert", u"playlist"}},
    {u"film.fill", {u"film", u"movie", u"video", u"cinema", u"recording", u"editing", u"production"}},
    {u"pencil.and.ruler.fill", {u"design", u"drafting", u"architecture", u"blueprint", u"sketch", u"plan", u"measure"}},
    {u"mic.fill", {u"mic", u"podcast", u"recording", u"voice", u"audio", u"interview", u"speech", u"broadcast"}},
    {u"scissors", {u"crafts", u"sewing", u"cutting", u"DIY", u"fabric", u"scrapbook", u"knitting", u"handmade"}},
    {u"wrench.fill", {u"wrench", u"repair", u"fix", u"maintenance", u"tools", u"service", u"plumbing"}},
    {u"hammer.fill", {u"hammer", u"construction", u"DIY", u"build", u"renovation", u"remodel", u"home improvement"}},
    {u"bolt.fill", {u"bolt", u"electrical", u"energy", u"power", u"lightning", u"fast", u"quick"}},
    {u"gearshape.fill", {u"gear", u"settings", u"engineering", u"technical", u"config", u"setup", u"system", u"admin"}},
    {u"desktopcomputer",
     {u"computer", u"tech", u"programming", u"code", u"software", u"IT", u"development", u"website", u"app"}},
    {u"dollarsign.circle.fill",
     {u"money", u"budget", u"finance", u"bills", u"payment", u"bank", u"savings", u"income", u"expenses", u"salary"}},
    {u"creditcard.fill", {u"credit", u"subscription", u"payment", u"debt", u"card", u"purchase", u"billing"}},
    {u"moon.fill", {u"night", u"sleep", u"evening", u"bedtime", u"rest", u"wind down", u"dark"}},
    {u"sunrise.fill", {u"morning", u"routine", u"wake", u"sunrise", u"daily", u"start", u"dawn"}},
    {u"sun.max.fill", {u"summer", u"outdoor", u"weather", u"sunny", u"warm", u"beach", u"day", u"season"}},
    {u"phone.fill", {u"phone", u"call", u"contact", u"telephone", u"mobile", u"dial"}},
    {u"envelope.fill", {u"email", u"mail", u"letter", u"message", u"inbox", u"correspondence", u"newsletter"}},
    {u"bubble.left.fill", {u"chat", u"message", u"text", u"conversation", u"sms", u"discuss", u"comment"}},
    {u"wifi", {u"wifi", u"internet", u"network", u"connection", u"online", u"web", u"router"}},
    {u"link", {u"link", u"url", u"website", u"web", u"connection", u"share", u"hyperlink"}},
    {u"gamecontroller.fill",
     {u"game", u"gaming", u"video game", u"play", u"console", u"switch", u"xbox", u"playstation"}},
    {u"flame.fill", {u"flame", u"fire", u"hot", u"streak", u"habit", u"trending", u"popular"}},
    {u"sparkles",
     {u"sparkle", u"clean", u"cleaning", u"new", u"magic", u"spring cleaning", u"fresh", u"shine", u"tidy"}},
    {u"trophy.fill", {u"trophy", u"achievement", u"award", u"competition", u"win", u"champion", u"prize", u"reward"}},
    {u"party.popper.fill",
     {u"party", u"celebration", u"event", u"birthday", u"festival", u"fun", u"social", u"gathering"}},
    {u"tshirt.fill", {u"clothing", u"wardrobe", u"fashion", u"laundry", u"outfit", u"shopping", u"style", u"apparel"}},
    {u"headphones", {u"headphones", u"audio", u"listening", u"music", u"podcast", u"earbuds"}},
    {u"archivebox.fill", {u"archive", u"storage", u"box", u"moving", u"organize", u"backup", u"save"}},
    {u"shippingbox.fill", {u"shipping", u"package", u"delivery", u"order", u"moving", u"box", u"unboxing"}},
    {u"banknote.fill", {u"cash", u"money", u"payment", u"salary", u"wage", u"income", u"expense", u"bank"}},
    {u"basket.fill", {u"basket", u"shopping", u"market", u"produce", u"farmers", u"store"}},
    {u"figure.walk", {u"walk", u"walking", u"steps", u"commute", u"hike", u"stroll", u"exercise"}},
    {u"figure.yoga", {u"yoga", u"stretch", u"flexibility", u"meditation", u"wellness", u"mindfulness"}},
    {u"list.bullet.clipboard.fill", {u"list", u"checklist", u"inventory", u"audit", u"tasks", u"todo", u"items"}},
    {u"megaphone.fill",
     {u"megaphone", u"marketing", u"announce", u"campaign", u"promotion", u"advertising", u"social media"}},
};

// Keywords lower-cased once, beside the catalogue, for scoring.
struct ScoringTable {
    // Runs parallel to iconEntries(): lowered[i] holds the keywords of entry i. suggestedIcons()
    // uses one index for both, so no entry may be skipped or reordered here.
    QList<QStringList> lowered;
};

// Lower-cases the keywords with the same function that words() applies to a name, so pairScore()
// can compare exactly. "DIY" in the catalogue becomes "diy" and then matches a project called "Diy
// shelf".
const ScoringTable& scoringTable()
{
    static const ScoringTable table = [] {
        ScoringTable t;
        for (const auto& entry : ProjectAppearance::iconEntries()) {
            QStringList keys;
            for (const QString& k : entry.keywords)
                keys << TextUtil::lowercased(k);
            t.lowered << keys;
        }
        return t;
    }();
    return table;
}

// Decides what belongs to a word by Unicode category, on a whole code point so that letters stored
// as surrogate pairs are classed correctly. Marks count, otherwise a letter followed by a separate
// combining accent would break its word in two. Spaces, punctuation and symbols fall to the
// default and separate words.
bool isWordCharacter(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other: return true;
    default: return false;
    }
}

// Rates one name word against one keyword: 3 when equal, 2 when one begins with the other, 1 when
// one merely contains the other, 0 otherwise. It works in both directions, so "run" against
// "running" and "workout" against "work" both give 2, while "homework" against "work" gives 1. A
// keyword with a space, such as "real estate", can never reach 3, because a name word holds no
// space: "real" gives 2 and "estate" 1. Both texts must be lower-cased already.
int pairScore(QStringView word, QStringView keyword)
{
    // Only the shorter text can be a prefix or a part of the longer one.
    if (keyword.size() == word.size())
        return keyword == word ? 3 : 0;
    const QStringView shorter = keyword.size() < word.size() ? keyword : word;
    const QStringView longer = keyword.size() < word.size() ? word : keyword;
    // The prefix test has to come before the containment test, since a prefix is also contained
    // and would otherwise earn only 1.
    if (longer.startsWith(shorter))
        return 2;
    return longer.contains(shorter) ? 1 : 0;
}

} // namespace

// Converts the literal rows to strings in catalogue order. That order carries through to icons(),
// to the scoring table and to the ranking of equal scores, so moving a row changes all three. The
// reference stays valid while the program runs normally.
const QList<ProjectAppearance::IconEntry>& ProjectAppearance::iconEntries()
{
    static const QList<IconEntry> entries = [] {
        QList<IconEntry> out;
        for (const RawEntry& raw : kIcons) {
            IconEntry e{QString::fromUtf16(raw.symbol), {}};
            for (const char16_t* k : raw.keywords)
                e.keywords << QString::fromUtf16(k);
            out << e;
        }
        return out;
    }();
    return entries;
}

// Lists just the symbols, index for index with iconEntries().
const QStringList& ProjectAppearance::icons()
{
    static const QStringList symbols = [] {
        QStringList out;
        for (const IconEntry& e : iconEntries())
            out << e.symbol;
        return out;
    }();
    return symbols;
}

// Looks the symbol up by exact match and uses the first keyword, so the order of keywords within a
// row matters: putting another one first changes what is spoken. Only the first letter is raised,
// which makes "brain.head.profile" read "Mental health icon".
QString ProjectAppearance::spokenIconName(const QString& symbol)
{
    QString words;
    for (const IconEntry& e : iconEntries())
        if (e.symbol == symbol && !e.keywords.isEmpty()) {
            words = e.keywords.first();
            break;
        }
    if (words.isEmpty()) {
        // Empty parts are skipped, so doubled or trailing dots leave no extra spaces in the spoken
        // words.
        QStringList parts = symbol.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        // The size check keeps a symbol that is just "fill" from losing its only word; it is
        // spoken as "Fill icon".
        if (parts.size() > 1 && parts.last() == QLatin1String("fill"))
            parts.removeLast();
        words = parts.join(QLatin1Char(' '));
    }
    if (!words.isEmpty())
        words[0] = words[0].toUpper();
    // An empty symbol, or one made of dots alone, has no words left and is spoken as plain "Icon".
    return words.isEmpty() ? QStringLiteral("Icon") : words + QStringLiteral(" icon");
}

// Works on the text alone, without looking in colors(), so an unlisted name is capitalized too.
// The emptiness check protects the access to the first character.
QString ProjectAppearance::spokenColorName(const QString& name)
{
    QString spoken = name;
    if (!spoken.isEmpty())
        spoken[0] = spoken[0].toUpper();
    return spoken;
}

// The colour values are read once, at the first call, and the same values are returned from then
// on.
const QList<ProjectAppearance::NamedColor>& ProjectAppearance::colors()
{
    static const QList<NamedColor> named{
        {QStringLiteral("red"), systemColors::red()},       {QStringLiteral("orange"), systemColors::orange()},
        {QStringLiteral("yellow"), systemColors::yellow()}, {QStringLiteral("green"), systemColors::green()},
        {QStringLiteral("mint"), systemColors::mint()},     {QStringLiteral("teal"), systemColors::teal()},
        {QStringLiteral("cyan"), systemColors::cyan()},     {QStringLiteral("blue"), systemColors::blue()},
        {QStringLiteral("indigo"), systemColors::indigo()}, {QStringLiteral("purple"), systemColors::purple()},
        {QStringLiteral("pink"), systemColors::pink()},     {QStringLiteral("brown"), systemColors::brown()},
        {QStringLiteral("gray"), systemColors::gray()},
    };
    return named;
}

// Walks the lower-cased name one code point at a time, collecting word characters in current and
// closing the word at each separator. "Q3 plan: Mom's trip" gives "q3", "plan", "mom" and "trip";
// the "s" after the apostrophe is too short and is dropped. An empty name, or one of separators
// alone, gives an empty list.
QStringList ProjectAppearance::words(const QString& name)
{
    const QString lowered = TextUtil::lowercased(name);
    QStringList out;
    QString current;
    auto flush = [&] {
        // Below U+0300 (no combining marks, no surrogates) every code unit is
        // a perceived character; only other text needs the cluster count.
        const bool simple = std::all_of(current.cbegin(), current.cend(), [](QChar c) { return c.unicode() < 0x300; });
        // Two code units are necessary but not sufficient: "e" followed by U+0301, or one letter
        // stored as a surrogate pair, has size 2 yet is a single perceived character and is
        // dropped. Testing the size first and the simple case second avoids the cluster count for
        // most Latin text.
        if (current.size() >= 2 && (simple || TextUtil::graphemeCount(current) >= 2))
            out << current;
        // Cleared even when the word was rejected, or its letter would be glued to the front of
        // the next word.
        current.clear();
    };
    for (qsizetype i = 0; i < lowered.size();) {
        char32_t cp = lowered.at(i).unicode();
        qsizetype width = 1;
        // The bounds check comes before the look at the next unit, so a high surrogate at the very
        // end is not read past. An unpaired surrogate keeps width 1, is no word character and
        // therefore acts as a separator.
        if (QChar::isHighSurrogate(cp) && i + 1 < lowered.size() && lowered.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(lowered.at(i), lowered.at(i + 1));
            width = 2;
        }
        if (isWordCharacter(cp))
            current.append(QStringView(lowered).mid(i, width));
        else
            flush();
        // Steps over both halves of a pair, so the low surrogate is not examined again as a
        // separator.
        i += width;
    }
    // A name that ends in a word has no separator after it; without this last call "Buy milk"
    // would lose "milk".
    flush();
    return out;
}

// Adds up pairScore() over all pairs of name word and keyword for each entry. "Gym workout" gives
// dumbbell.fill 3 for "gym" and 3 for "workout", 6 in all, while briefcase.fill gets 2 because
// "workout" begins with "work". A word repeated in the name counts each time, and several related
// keywords in one row add up, so a longer keyword list can raise an entry's score.
QStringList ProjectAppearance::suggestedIcons(const QString& name)
{
    const QStringList found = words(name);
    // Without words no entry could score, so the tables are not even built for an empty or
    // one-letter name.
    if (found.isEmpty())
        return {};
    const auto& entries = iconEntries();
    const auto& table = scoringTable();
    struct Scored {
        qsizetype index;
        int score;
    };
    QList<Scored> kept;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        int score = 0;
        for (const QString& word : found)
            for (const QString& keyword : table.lowered[i])
                score += pairScore(word, keyword);
        // Entries with no match are left out, so an unmatched name yields an empty list rather
        // than arbitrary icons.
        if (score >= 1)
            kept.append({i, score});
    }
    // Stability is what keeps equal scores in catalogue order: "favorite" gives star.fill and
    // heart.fill 3 points each, and star.fill must stay first.
    std::stable_sort(kept.begin(), kept.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    QStringList out;
    // Both limits are needed, since fewer than five entries may have scored. The saved index leads
    // back to the symbol, because sorting has moved the records away from their catalogue
    // positions.
    for (qsizetype i = 0; i < kept.size() && i < 5; ++i)
        out << entries[kept[i].index].symbol;
    return out;
}

} // namespace mk
