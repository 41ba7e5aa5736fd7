#include "panes/PaneListSortKey.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include <QChar>
#include <QString>

#include "core/Windows1252.h"

namespace quindo {

namespace {

// A key is the primary weight of each letter, digit or symbol of the name;
// when the name holds accents, a 0 follows and then the accents (secondary
// weights). Primary weights: symbols from 1 in kSymbols' order, digits from
// kDigitZero, letters from kLetterA four apart, so that the letters of their
// own that follow a base letter ("ñ" after "n") fit between; from U+0180 on,
// a character without a rule weighs its case-folded code unit, which lies
// above every letter.

// ICU's order for the blanks, punctuation and symbols of ASCII and Windows-1252.
constexpr char16_t kSymbols[] =
    u" _-\u2013\u2014,;:!\u00A1?\u00BF.\u2026\u00B7'\u2018\u2019\u201A\u2039\u203A\"\u201C\u201D\u201E"
    u"\u00AB\u00BB()[]{}\u00A7\u00B6@*/\\&#%\u2030\u2020\u2021\u2022`\u00B4\u02DC^\u00AF\u00A8\u00B8\u02C6"
    u"\u00B0\u00A9\u00AE+\u00B1\u00F7\u00D7<=>\u00AC|\u00A6~\u2044\u00A4\u00A2$\u00A3\u00A5\u20AC\u2122";
constexpr char16_t kDigitZero = 0x60;
constexpr char16_t kLetterA = 0x70;

constexpr char16_t Letter(char letter)
{
    return static_cast<char16_t>(kLetterA + 4 * (letter - 'a'));
}

constexpr char16_t kEnye = Letter('n') + 2;

// ICU's secondary order of the combining marks U+0300 to U+036F: the weight of
// an accent is its place here. The ligatures and the eth, which have no mark of
// their own, weigh more than every mark.
constexpr char16_t kMarkOrder[] = {
    0x034F, 0x0332, 0x0313, 0x0343, 0x0314, 0x0301, 0x0341, 0x0300, 0x0340, 0x0306, 0x0302, 0x030C, 0x030A, 0x0342,
    0x0308, 0x0344, 0x030B, 0x0303, 0x0307, 0x0338, 0x0327, 0x0328, 0x0304, 0x030D, 0x030E, 0x0312, 0x0315, 0x031A,
    0x033D, 0x033E, 0x033F, 0x0346, 0x034A, 0x034B, 0x034C, 0x0350, 0x0351, 0x0352, 0x0357, 0x035B, 0x035D, 0x035E,
    0x0316, 0x0317, 0x0318, 0x0319, 0x031C, 0x031D, 0x031E, 0x031F, 0x0320, 0x0329, 0x032A, 0x032B, 0x032C, 0x032F,
    0x0333, 0x033A, 0x033B, 0x033C, 0x0347, 0x0348, 0x0349, 0x034D, 0x034E, 0x0353, 0x0354, 0x0355, 0x0356, 0x0359,
    0x035A, 0x035C, 0x035F, 0x0362, 0x0336, 0x0337, 0x0335, 0x0305, 0x0309, 0x030F, 0x0310, 0x0311, 0x031B, 0x0321,
    0x0322, 0x0323, 0x0324, 0x0325, 0x0326, 0x032D, 0x032E, 0x0330, 0x0331, 0x0334, 0x0339, 0x0345, 0x0358, 0x0360,
    0x0361, 0x0363, 0x0368, 0x0369, 0x0364, 0x036A, 0x0365, 0x036B, 0x0366, 0x036C, 0x036D, 0x0367, 0x036E, 0x036F,
};
constexpr char16_t kFirstMark = 0x0300;
constexpr char16_t kTildeMark = 0x0303;
constexpr char16_t kShortStrokeMark = 0x0335;
constexpr char16_t kSlashMark = 0x0338;
constexpr char16_t kLigature = std::size(kMarkOrder) + 1;
constexpr char16_t kSharpS = kLigature + 1;
constexpr char16_t kEth = kLigature + 2;
// Characters below this are looked up in a table made once.
constexpr char16_t kTableEnd = 0x0370;

// One step of a character's key: a primary weight, or an accent on what came before.
struct Weight {
    char16_t value = 0;
    bool accent = false;
};

// A character's weights; control characters and the soft hyphen have none.
struct Weights {
    std::uint8_t count = 0;
    std::array<Weight, 4> steps{};

    void Add(Weight weight)
    {
        if (count < steps.size())
            steps[count++] = weight;
    }
    void Add(const Weights& more)
    {
        for (std::uint8_t i = 0; i < more.count; ++i)
            Add(more.steps[i]);
    }
};

Weights Primary(char16_t value)
{
    Weights weights;
    weights.Add(Weight{value, false});
    return weights;
}

Weights Accent(char16_t accent)
{
    Weights weights;
    weights.Add(Weight{accent, true});
    return weights;
}

Weights WithAccent(char16_t primary, char16_t accent)
{
    Weights weights = Primary(primary);
    weights.Add(Weight{accent, true});
    return weights;
}

Weights Expansion(char16_t first, char16_t accent, char16_t second)
{
    Weights weights = WithAccent(first, accent);
    weights.Add(Weight{second, false});
    return weights;
}

char16_t AccentWeight(char16_t mark)
{
    const auto* found = std::find(std::begin(kMarkOrder), std::end(kMarkOrder), mark);
    return static_cast<char16_t>(found - std::begin(kMarkOrder) + 1);
}

// Letters that are not a base letter with an accent in Unicode's decomposition,
// placed where ICU's Spanish collation has them.
bool OwnLetter(char16_t unit, Weights& weights)
{
    switch (unit) {
    case 0x00D1:
    case 0x00F1: weights = Primary(kEnye); return true;  // ñ
    case 0x014A:
    case 0x014B: weights = Primary(kEnye + 1); return true;  // ŋ
    case 0x00C6:
    case 0x00E6: weights = Expansion(Letter('a'), kLigature, Letter('e')); return true;  // æ
    case 0x0152:
    case 0x0153: weights = Expansion(Letter('o'), kLigature, Letter('e')); return true;  // œ
    case 0x00DF: weights = Expansion(Letter('s'), kSharpS, Letter('s')); return true;    // ß
    case 0x00D8:
    case 0x00F8: weights = WithAccent(Letter('o'), AccentWeight(kSlashMark)); return true;  // ø
    case 0x0110:
    case 0x0111: weights = WithAccent(Letter('d'), AccentWeight(kShortStrokeMark)); return true;
    case 0x0141:
    case 0x0142: weights = WithAccent(Letter('l'), AccentWeight(kShortStrokeMark)); return true;
    case 0x0126:
    case 0x0127: weights = WithAccent(Letter('h'), AccentWeight(kShortStrokeMark)); return true;
    case 0x00D0:
    case 0x00F0: weights = WithAccent(Letter('d'), kEth); return true;  // ð
    case 0x0131: weights = Primary(Letter('i') + 2); return true;       // dotless i
    case 0x0138: weights = Primary(Letter('q') + 2); return true;       // kra
    case 0x0166:
    case 0x0167: weights = Primary(Letter('t') + 2); return true;  // t with stroke
    case 0x0191:
    case 0x0192: weights = Primary(Letter('f') + 2); return true;  // f with hook
    case 0x00DE:
    case 0x00FE: weights = Primary(Letter('z') + 4); return true;  // thorn
    default: return false;
    }
}

Weights WeightsOf(char16_t unit)
{
    if (const auto* symbol = std::find(std::begin(kSymbols), std::end(kSymbols) - 1, unit);
        symbol != std::end(kSymbols) - 1)
        return Primary(static_cast<char16_t>(symbol - std::begin(kSymbols) + 1));
    if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0) || unit == 0xAD)
        return {};
    if (unit >= '0' && unit <= '9')
        return Primary(static_cast<char16_t>(kDigitZero + (unit - '0')));
    if (unit >= 'a' && unit <= 'z')
        return Primary(Letter(static_cast<char>(unit)));
    if (unit >= 'A' && unit <= 'Z')
        return Primary(Letter(static_cast<char>(unit - 'A' + 'a')));
    if (unit >= kFirstMark && unit < kTableEnd)
        return Accent(AccentWeight(unit));
    if (Weights own; OwnLetter(unit, own))
        return own;
    const QChar character(unit);
    if (const QString parts = character.decomposition(); !parts.isEmpty()) {
        Weights weights;
        for (QChar part : parts)
            weights.Add(WeightsOf(part.unicode()));
        return weights;
    }
    if (const char16_t folded = character.toCaseFolded().unicode(); folded != unit)
        return WeightsOf(folded);
    return Primary(unit);
}

// The characters below kTableEnd, so that a name in Latin letters costs a look-up a character.
const std::array<Weights, kTableEnd>& Table()
{
    static const std::array<Weights, kTableEnd> table = [] {
        std::array<Weights, kTableEnd> made{};
        for (char16_t unit = 0; unit < kTableEnd; ++unit)
            made[unit] = WeightsOf(unit);
        return made;
    }();
    return table;
}

// Writes the key of one name, character by character.
class KeyWriter {
public:
    explicit KeyWriter(std::u16string& keys) : m_keys(keys), m_table(Table()) { }

    void Add(char16_t unit)
    {
        if (unit < kTableEnd) {
            const Weights& weights = m_table[unit];
            for (std::uint8_t i = 0; i < weights.count; ++i)
                Put(weights.steps[i]);
            return;
        }
        const Weights weights = WeightsOf(unit);
        for (std::uint8_t i = 0; i < weights.count; ++i)
            Put(weights.steps[i]);
    }

    void Finish()
    {
        if (m_accents.empty())
            return;
        m_keys.push_back(0);
        m_keys.append(m_accents);
    }

private:
    void Put(Weight weight)
    {
        if (!weight.accent) {
            m_keys.push_back(weight.value);
            m_afterPlainN = weight.value == Letter('n');
        } else if (m_afterPlainN && weight.value == AccentWeight(kTildeMark)) {
            // "n" followed by a combining tilde is "ñ", as the precomposed letter.
            m_keys.back() = kEnye;
            m_afterPlainN = false;
            return;
        } else {
            // Two names with the same letters differ first where one has an
            // accent and the other has none, so an earlier accent weighs more.
            m_accents.push_back(static_cast<char16_t>(0xFFFF - m_step));
            m_accents.push_back(weight.value);
            m_afterPlainN = false;
        }
        if (m_step < 0xFFFF)
            ++m_step;
    }

    std::u16string& m_keys;
    const std::array<Weights, kTableEnd>& m_table;
    std::u16string m_accents;
    char16_t m_step = 0;
    bool m_afterPlainN = false;
};

}  // namespace

void AppendSortKey(std::string_view raw, std::u16string& keys)
{
    // Most names are ASCII, whose characters have one primary weight or none
    // and no accents: their key is weighed in one pass over the name.
    static const std::array<char16_t, 0x80> ascii = [] {
        std::array<char16_t, 0x80> made{};
        for (char16_t unit = 0; unit < made.size(); ++unit)
            made[unit] = Table()[unit].count == 0 ? 0 : Table()[unit].steps[0].value;
        return made;
    }();
    // Names up to a file system's longest are weighed in a buffer and stored in one append.
    std::array<char16_t, 256> buffer;
    std::size_t used = 0;
    bool plain = raw.size() <= buffer.size();
    for (std::size_t i = 0; plain && i < raw.size(); ++i) {
        const auto unit = static_cast<unsigned char>(raw[i]);
        plain = unit < ascii.size();
        buffer[used] = plain ? ascii[unit] : 0;
        used += buffer[used] != 0;
    }
    if (plain) {
        keys.append(buffer.data(), used);
        return;
    }
    KeyWriter writer(keys);
    for (QChar character : QString::fromStdString(DisplayName(raw)))
        writer.Add(character.unicode());
    writer.Finish();
}

}  // namespace quindo
