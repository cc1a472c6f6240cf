/*
 * Answers the line's questions by passing each to events_ and turning "no matching active atom"
 * into nullopt, an empty vector or a null list, so that a caller can tell absence from a zero,
 * false or empty value.
 */
#include "engine/events/LineAtoms.h"

#include "config/records/EventRecs.h"

std::optional<int32_t> TLineAtoms::IntegerAtom(int32_t type) {
    std::unique_ptr<TColl> atoms = events_.AtomList(type);
    if (!atoms || atoms->Count() == 0) return std::nullopt;
    // Only the first atom counts: if it is no number, the answer is nullopt even when a number
    // follows.
    const auto* number = dynamic_cast<const TEvParUV*>(atoms->At<TEventAtom>(0));
    if (!number) return std::nullopt;
    return number->V;
}

std::optional<std::string> TLineAtoms::StringAtom(int32_t type) {
    std::string text;
    if (!events_.AtomString(type, text)) return std::nullopt;
    return text;
}

std::optional<bool> TLineAtoms::BoolAtom(int32_t type) {
    if (!events_.HasAtom(type)) return std::nullopt;
    // The false default is used only if the atom vanished between the two lookups.
    return events_.AtomBool(type, false);
}

std::vector<std::pair<std::string, std::string>> TLineAtoms::TextPairAtoms(int32_t type) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::unique_ptr<TColl> atoms = events_.AtomList(type);
    for (int64_t i = 0; atoms && i < atoms->Count(); ++i) {
        const auto* atom = atoms->At<TEventAtom>(i);
        // Atoms of other kinds than these two are skipped.
        if (const auto* two = dynamic_cast<const TEvParDStr*>(atom))
            pairs.emplace_back(two->S1, two->S2);
        else if (const auto* one = dynamic_cast<const TEvParString*>(atom))
            pairs.emplace_back(one->S, std::string());
    }
    return pairs;
}

std::unique_ptr<TColl> TLineAtoms::AtomList(int32_t type) {
    return events_.AtomList(type);
}

std::unique_ptr<TLineEventProcessor> CreateLineAtoms(int32_t lineId) {
    return std::make_unique<TLineAtoms>(lineId);
}
