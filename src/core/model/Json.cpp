#include "core/model/Json.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace tallyglass::json {

namespace {

thread_local const DecodingStop* innermostStop = nullptr;

using ValueBuilder = nlohmann::detail::json_sax_dom_parser<Json>;

// Builds the value as the library's own parse does, with two differences. The
// parse ends once `stop` is requested: a body of tens of megabytes takes a
// second to parse, and many in a debug build. And when `elements` is given,
// the elements of the list under `listKey` in the top object go to it one at
// a time as they are read, while the value holds an empty list in its place:
// a long list never stands whole as JSON values, which take many times the
// memory of its text and a while to free.
class Parse {
public:
    Parse(Json& root, std::stop_token stop, std::string_view listKey, ListElements* elements)
        : m_root(root), m_stop(std::move(stop)), m_listKey(listKey), m_elements(elements)
    {
    }

    bool null()
    {
        return value([](ValueBuilder& b) { return b.null(); }, [] { return Json(nullptr); });
    }
    bool boolean(bool v)
    {
        return value([v](ValueBuilder& b) { return b.boolean(v); }, [v] { return Json(v); });
    }
    bool number_integer(Json::number_integer_t v)
    {
        return value([v](ValueBuilder& b) { return b.number_integer(v); }, [v] { return Json(v); });
    }
    bool number_unsigned(Json::number_unsigned_t v)
    {
        return value([v](ValueBuilder& b) { return b.number_unsigned(v); }, [v] { return Json(v); });
    }
    bool number_float(Json::number_float_t v, const Json::string_t& text)
    {
        return value([v, &text](ValueBuilder& b) { return b.number_float(v, text); }, [v] { return Json(v); });
    }
    bool string(Json::string_t& v)
    {
        return value([&v](ValueBuilder& b) { return b.string(v); }, [&v] { return Json(std::move(v)); });
    }
    bool binary(Json::binary_t& v)
    {
        return value([&v](ValueBuilder& b) { return b.binary(v); }, [&v] { return Json(std::move(v)); });
    }
    bool start_object(std::size_t size)
    {
        return open([size](ValueBuilder& b) { return b.start_object(size); }, false);
    }
    bool start_array(std::size_t size)
    {
        return open([size](ValueBuilder& b) { return b.start_array(size); }, true);
    }
    bool end_object()
    {
        return close([](ValueBuilder& b) { return b.end_object(); });
    }
    bool end_array()
    {
        return close([](ValueBuilder& b) { return b.end_array(); });
    }
    bool key(Json::string_t& k)
    {
        go();
        if (m_where == Where::inElement) {
            return m_element->key(k);
        }
        if (m_elements != nullptr && m_depth == 1 && k == m_listKey) {
            m_where = Where::afterListKey;
        }
        return m_root.key(k);
    }
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string& last, const Exception& error)
    {
        return m_root.parse_error(position, last, error);
    }

private:
    enum class Where {
        // In the value, outside the list.
        outside,
        // Right after the list's key: a list there is the list read element
        // by element.
        afterListKey,
        // In the list, between its elements.
        inList,
        // In an object or list that is an element of the list.
        inElement,
    };

    void go() const
    {
        if (m_stop.stop_requested()) {
            throw CancellationError();
        }
    }

    template <typename Add, typename Make> bool value(Add add, Make make)
    {
        go();
        switch (m_where) {
        case Where::inElement:
            return add(*m_element);
        case Where::inList:
            return completed(make());
        case Where::afterListKey:
            m_where = Where::outside;
            break;
        case Where::outside:
            break;
        }
        return add(m_root);
    }

    template <typename Add> bool open(Add add, bool isList)
    {
        go();
        switch (m_where) {
        case Where::inElement:
            ++m_elementDepth;
            return add(*m_element);
        case Where::inList:
            m_element.emplace(m_elementValue);
            m_elementDepth = 1;
            m_where = Where::inElement;
            return add(*m_element);
        case Where::afterListKey:
            if (isList) {
                // The list stays empty in the value; a later list under the
                // same key counts in its place, as it would in the value.
                m_where = Where::inList;
                m_index = 0;
                m_elements->begin();
                return add(m_root) && m_root.end_array();
            }
            m_where = Where::outside;
            break;
        case Where::outside:
            break;
        }
        ++m_depth;
        return add(m_root);
    }

    template <typename Add> bool close(Add add)
    {
        switch (m_where) {
        case Where::inElement:
            if (!add(*m_element)) {
                return false;
            }
            return --m_elementDepth > 0 || completed(std::move(m_elementValue));
        case Where::inList:
            m_where = Where::outside;
            return true;
        case Where::afterListKey:
        case Where::outside:
            break;
        }
        --m_depth;
        return add(m_root);
    }

    bool completed(Json element)
    {
        m_element.reset();
        m_elementValue = Json();
        m_where = Where::inList;
        m_elements->element(element, m_index++);
        return true;
    }

    ValueBuilder m_root;
    std::stop_token m_stop;
    std::string_view m_listKey;
    ListElements* m_elements;
    Where m_where = Where::outside;
    // How many objects and lists of the value are open.
    std::size_t m_depth = 0;
    // The element of the list being read, when it is an object or a list.
    Json m_elementValue;
    std::optional<ValueBuilder> m_element;
    std::size_t m_elementDepth = 0;
    std::size_t m_index = 0;
};

// Where the parser stopped: the line, and the column in characters, of the
// byte it last read, or of the end when the text ran out. `byte` counts the
// bytes read, that one included. A line feed belongs to the line it ends.
std::string position(std::string_view text, std::size_t byte)
{
    const std::size_t at = std::min(byte - 1, text.size());
    const std::string_view before = text.substr(0, at);
    const auto newline = before.rfind('\n');
    const std::string_view lineBefore = newline == std::string_view::npos ? before : before.substr(newline + 1);
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const auto column = 1 + std::count_if(lineBefore.begin(), lineBefore.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;  // not a continuation byte
    });
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

DecodingStop::DecodingStop(std::stop_token stop) : m_stop(std::move(stop)), m_outer(innermostStop)
{
    innermostStop = this;
}

DecodingStop::~DecodingStop()
{
    innermostStop = m_outer;
}

void DecodingStop::check()
{
    if (innermostStop != nullptr && innermostStop->m_stop.stop_requested()) {
        throw CancellationError();
    }
}

Json parse(std::string_view text, std::stop_token stop)
{
    return parseWithList(text, {}, nullptr, std::move(stop));
}

Json parseWithList(std::string_view text, std::string_view listKey, ListElements* elements, std::stop_token stop)
{
    try {
        Json value;
        Parse parse{value, std::move(stop), listKey, elements};
        Json::sax_parse(text.begin(), text.end(), &parse);
        return value;
    } catch (const Json::parse_error& e) {
        // The parser's own message quotes the bytes it last read, which may be
        // any part of the body, and names its own internals: only the place is
        // kept.
        throw DecodingError({}, e.byte > 0 ? "isn't valid JSON (" + position(text, e.byte) + ")" : "isn't valid JSON");
    } catch (const Json::out_of_range&) {
        // A number beyond the range of a double.
        throw DecodingError({}, "holds a number too large to read");
    } catch (const Json::exception&) {
        throw DecodingError({}, "isn't valid JSON");
    }
}

}  // namespace tallyglass::json
