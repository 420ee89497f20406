// Fields bound once to the tags that set them: a piece's loader reads them, its Clone copies them
// and its writer writes them from the one list, so that a field read from a file cannot be left
// out of a copy or a saved file.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "text/parser.h"

// One field (a pointer to an int, float or string member) and the tag its value is read from.
template <class Member>
struct XmlField {
    const char* tag;
    Member member;
};
template <class Member>
XmlField(const char*, Member) -> XmlField<Member>;

// The fields of one type, in the order its loader reads them. A tuple, so that reading and
// copying them compile to the plain reads and assignments they stand for.
template <class... Members>
struct XmlFields {
    std::tuple<XmlField<Members>...> fields;
    constexpr explicit XmlFields(XmlField<Members>... each) : fields(each...) {}
};

// Calls act on each field of the list, in order.
template <class... Members, class Act>
constexpr void ForEachXmlField(const XmlFields<Members...>& list, Act&& act) {
    std::apply([&](const auto&... field) { (act(field), ...); }, list.fields);
}

inline void SetFromXML(int& variable, const std::string& xml, const char* tag) { SetIntFromXML(variable, xml, tag); }
inline void SetFromXML(float& variable, const std::string& xml, const char* tag) {
    SetFloatFromXML(variable, xml, tag);
}
inline void SetFromXML(std::string& variable, const std::string& xml, const char* tag) {
    SetStringFromXML(variable, xml, tag);
}

// Each field set from its tag as Set...FromXML sets it: a tag the element lacks, or a value its
// kind refuses, leaves the field as it was.
template <class T, class... Members>
void LoadXmlFields(T& object, const std::string& xml, const XmlFields<Members...>& list) {
    ForEachXmlField(list, [&](const auto& field) { SetFromXML(object.*field.member, xml, field.tag); });
}

template <class T, class... Members>
void CopyXmlFields(T& to, const T& from, const XmlFields<Members...>& list) {
    ForEachXmlField(list, [&](const auto& field) { to.*field.member = from.*field.member; });
}

// A field's value as the game's files spell it.
inline std::string XmlText(int value) { return IntToText(value); }
inline std::string XmlText(float value) { return FloatToText(value); }
inline const std::string& XmlText(const std::string& value) { return value; }

// The place in the list of the first field bound to tag; -1 when none is. A tag bound to two
// fields is read into both, and written from this one only.
template <class... Members>
constexpr int FirstBinding(const XmlFields<Members...>& list, std::string_view tag) {
    int index = 0, first = -1;
    ForEachXmlField(list, [&](const auto& field) {
        if (first < 0 && tag == field.tag) first = index;
        ++index;
    });
    return first;
}

// Whether tag is written from member. For a static_assert where a type relies on which of two
// fields bound to one tag its files keep: the order of the list decides it.
template <class... Members, class Member>
constexpr bool WrittenFrom(const XmlFields<Members...>& list, std::string_view tag, Member member) {
    const int first = FirstBinding(list, tag);
    int index = 0;
    bool from = false;
    ForEachXmlField(list, [&](const auto& field) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field.member)>, Member>) {
            if (index == first) from = field.member == member;
        }
        ++index;
    });
    return from;
}

// Each field as a leaf element of its tag, in the list's order; a tag bound twice is written once,
// from its first binding.
template <class T, class... Members>
std::string WriteXmlFields(const T& object, const XmlFields<Members...>& list) {
    std::string data;
    int index = 0;
    ForEachXmlField(list, [&](const auto& field) {
        if (FirstBinding(list, field.tag) == index++) {
            data += GetXMLfromData(field.tag, XmlText(object.*field.member), 0);
        }
    });
    return data;
}
