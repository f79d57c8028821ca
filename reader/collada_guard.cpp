// The pass over Collada text before Assimp parses it: a streaming scan of tags and of the text of the
// elements that Assimp reads by count or by index, without building a document.
#include "reader/import_guards.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kSaturatedIndex = kUnknown - 1;

constexpr bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The index lists are most of a large file: one table look-up a byte.
enum TByteClass : std::uint8_t { kOtherByte, kSpaceByte, kDigitByte };
constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c)
        classes[c] = IsDigit(static_cast<char>(c))   ? kDigitByte
                     : IsSpace(static_cast<char>(c)) ? kSpaceByte
                                                     : kOtherByte;
    return classes;
}();

std::uint8_t ClassOf(char c) {
    return kByteClasses[static_cast<unsigned char>(c)];
}

// An unsigned attribute as Assimp's XML layer reads it: blanks, an optional sign, digits; no digits gives
// 0. A negative value wraps there, so it counts as huge here; too many digits saturate.
std::uint64_t AttributeNumber(std::string_view value, std::uint64_t absent) {
    if (value.data() == nullptr)
        return absent;
    std::size_t i = 0;
    while (i < value.size() && IsSpace(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    std::uint64_t number = 0;
    for (; i < value.size() && IsDigit(value[i]); ++i) {
        const unsigned digit = static_cast<unsigned>(value[i] - '0');
        number = number > (kUnknown - digit) / 10 ? kUnknown : number * 10 + digit;
    }
    return negative && number != 0 ? kUnknown : number;
}

// "#name" names the element whose id is name; anything else is no reference the pass follows.
std::string_view LocalReference(std::string_view value) {
    return value.size() > 1 && value[0] == '#' ? value.substr(1) : std::string_view();
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text.substr(0, 64)) + "\"";
}

std::string At(std::size_t offset) {
    return " (byte " + std::to_string(offset) + ")";
}

// The attributes of a start tag that the pass looks at; a view without data is an absent attribute.
struct TTag {
    std::string_view name; // without a namespace prefix
    std::string_view id, source, count, stride, offset, semantic, type;
    bool empty = false; // written <name/>
};

enum class TKind : std::uint8_t { Other, Array, Source, Accessor, Vertices, Primitive, P };

TKind KindOf(std::string_view name, bool in_primitive) {
    if (name == "float_array" || name == "Name_array" || name == "IDREF_array")
        return TKind::Array;
    if (name == "source")
        return TKind::Source;
    if (name == "accessor")
        return TKind::Accessor;
    if (name == "vertices")
        return TKind::Vertices;
    if (name == "triangles" || name == "polylist" || name == "polygons" || name == "lines" ||
        name == "linestrips" || name == "tristrips" || name == "trifans")
        return TKind::Primitive;
    if (name == "p" && in_primitive)
        return TKind::P;
    return TKind::Other;
}

// Components an accessor reads per element for one <param>.
std::uint64_t ParamComponents(std::string_view type) {
    if (type == "float4x4")
        return 16;
    if (type == "float3x3")
        return 9;
    return 1;
}

class TColladaScan {
public:
    explicit TColladaScan(std::string_view text) : text_(text) {}

    std::string Run() {
        std::size_t at = 0;
        while (damage_.empty() && at < text_.size()) {
            const std::size_t open = text_.find('<', at);
            const std::size_t text_end = open == std::string_view::npos ? text_.size() : open;
            if (text_end > at)
                Text(at, text_end);
            if (open == std::string_view::npos)
                break;
            at = Markup(open);
        }
        return damage_;
    }

private:
    struct TInput {
        std::uint64_t offset;
        std::uint64_t limit; // the elements its source holds, or kUnknown
    };

    // The tag or other markup at `open`; returns the offset past it (the end of the text when it is not
    // closed: the XML parser then refuses the file).
    std::size_t Markup(std::size_t open) {
        const std::string_view rest = text_.substr(open);
        if (rest.starts_with("<!--"))
            return Past(open, "-->");
        if (rest.starts_with("<![CDATA["))
            return Past(open, "]]>");
        if (rest.starts_with("<?"))
            return Past(open, "?>");
        if (rest.starts_with("<!")) {
            // A document type with an internal subset ends at "]>".
            const std::size_t close = text_.find('>', open);
            const std::size_t bracket = text_.find('[', open);
            return bracket < close ? Past(open, "]>") : Past(open, ">");
        }
        if (rest.starts_with("</"))
            return EndTag(open);
        return StartTag(open);
    }

    std::size_t Past(std::size_t from, std::string_view end) const {
        const std::size_t found = text_.find(end, from);
        return found == std::string_view::npos ? text_.size() : found + end.size();
    }

    std::size_t EndTag(std::size_t open) {
        const std::size_t end = Past(open, ">");
        if (!stack_.empty()) {
            const TKind kind = stack_.back();
            stack_.pop_back();
            Close(kind, open);
        }
        return end;
    }

    std::size_t StartTag(std::size_t open) {
        TTag tag;
        std::size_t at = open + 1;
        const std::size_t name_at = at;
        while (at < text_.size() && !IsSpace(text_[at]) && text_[at] != '/' && text_[at] != '>')
            ++at;
        tag.name = text_.substr(name_at, at - name_at);
        if (const std::size_t colon = tag.name.find(':'); colon != std::string_view::npos)
            tag.name.remove_prefix(colon + 1);
        at = Attributes(at, tag);
        if (at == std::string_view::npos)
            return text_.size();

        if (stack_.size() + 1 > static_cast<std::size_t>(kMaxColladaDepth)) {
            damage_ = "Collada: elements nested deeper than " + std::to_string(kMaxColladaDepth) + At(open);
            return at;
        }
        const TKind kind = KindOf(tag.name, primitive_open_);
        tag_at_ = open;
        Open(kind, tag, open);
        if (tag.empty)
            Close(kind, open);
        else
            stack_.push_back(kind);
        return at;
    }

    // Reads the attributes up to the tag's end; returns the offset past '>' or npos when there is none.
    std::size_t Attributes(std::size_t at, TTag& tag) {
        for (;;) {
            while (at < text_.size() && IsSpace(text_[at]))
                ++at;
            if (at >= text_.size())
                return std::string_view::npos;
            if (text_[at] == '>')
                return at + 1;
            if (text_[at] == '/') {
                tag.empty = at + 1 < text_.size() && text_[at + 1] == '>';
                if (tag.empty)
                    return at + 2;
                ++at;
                continue;
            }
            const std::size_t name_at = at;
            while (at < text_.size() && !IsSpace(text_[at]) && text_[at] != '=' && text_[at] != '>' &&
                   text_[at] != '/')
                ++at;
            const std::string_view name = text_.substr(name_at, at - name_at);
            while (at < text_.size() && IsSpace(text_[at]))
                ++at;
            if (at >= text_.size() || text_[at] != '=')
                continue;
            ++at;
            while (at < text_.size() && IsSpace(text_[at]))
                ++at;
            if (at >= text_.size())
                return std::string_view::npos;
            const char quote = text_[at];
            if (quote != '"' && quote != '\'')
                continue;
            const std::size_t close = text_.find(quote, at + 1);
            if (close == std::string_view::npos)
                return std::string_view::npos;
            Keep(tag, name, text_.substr(at + 1, close - at - 1));
            at = close + 1;
        }
    }

    static void Keep(TTag& tag, std::string_view name, std::string_view value) {
        if (name == "id")
            tag.id = value;
        else if (name == "source")
            tag.source = value;
        else if (name == "count")
            tag.count = value;
        else if (name == "stride")
            tag.stride = value;
        else if (name == "offset")
            tag.offset = value;
        else if (name == "semantic")
            tag.semantic = value;
        else if (name == "type")
            tag.type = value;
    }

    void Open(TKind kind, const TTag& tag, std::size_t at) {
        switch (kind) {
        case TKind::Array:
            array_id_ = std::string(tag.id);
            array_count_ = AttributeNumber(tag.count, 0);
            array_bytes_ = 0;
            array_at_ = at;
            break;
        case TKind::Source:
            source_id_ = std::string(tag.id);
            source_count_ = kUnknown;
            break;
        case TKind::Accessor:
            accessor_array_ = std::string(LocalReference(tag.source));
            accessor_count_ = AttributeNumber(tag.count, 0);
            accessor_stride_ = AttributeNumber(tag.stride, 1);
            accessor_offset_ = AttributeNumber(tag.offset, 0);
            accessor_size_ = 0;
            accessor_at_ = at;
            break;
        case TKind::Vertices:
            vertices_id_ = std::string(tag.id);
            vertices_limit_ = kUnknown;
            break;
        case TKind::Primitive:
            primitive_open_ = true;
            primitive_count_ = AttributeNumber(tag.count, 0);
            primitive_indices_ = 0;
            primitive_at_ = at;
            inputs_.clear();
            break;
        case TKind::P:
            StartIndices(at);
            break;
        case TKind::Other:
            Other(tag);
            break;
        }
    }

    // <param> of an accessor, <input> of vertices and primitives, and the skins of geometries.
    void Other(const TTag& tag) {
        const TKind parent = stack_.empty() ? TKind::Other : stack_.back();
        if (tag.name == "geometry") {
            geometry_id_ = std::string(tag.id);
        } else if (tag.name == "skin") {
            skin_vertices_ = Lookup(geometry_vertices_, LocalReference(tag.source));
        } else if (tag.name == "vertex_weights") {
            // Assimp looks up the weights of each vertex of the skinned mesh by its position index.
            const std::uint64_t count = AttributeNumber(tag.count, 0);
            if (skin_vertices_ != kUnknown && count < skin_vertices_)
                damage_ = "Collada: vertex weights for " + std::to_string(count) + " of the " +
                          std::to_string(skin_vertices_) + " vertices of the skinned mesh" + At(tag_at_);
        } else if (tag.name == "param" && parent == TKind::Accessor) {
            accessor_size_ += ParamComponents(tag.type);
        } else if (tag.name == "input" && parent == TKind::Vertices) {
            vertices_limit_ = std::min(vertices_limit_, Lookup(sources_, LocalReference(tag.source)));
        } else if (tag.name == "input" && parent == TKind::Primitive) {
            const std::string_view source = LocalReference(tag.source);
            const std::uint64_t limit =
                tag.semantic == "VERTEX" ? Lookup(vertices_, source) : Lookup(sources_, source);
            inputs_.push_back(TInput{AttributeNumber(tag.offset, 0), limit});
        }
    }

    static std::uint64_t Lookup(const std::unordered_map<std::string, std::uint64_t>& map,
                                std::string_view id) {
        if (id.empty())
            return kUnknown;
        const auto found = map.find(std::string(id));
        return found == map.end() ? kUnknown : found->second;
    }

    void Close(TKind kind, std::size_t at) {
        switch (kind) {
        case TKind::Array:
            // Assimp reserves the count at once, then reads that many values and refuses the file when they
            // run out: only a count that no text of this length could hold is damage here.
            if (array_count_ > (array_bytes_ + 1) / 2) {
                damage_ = "Collada: array " + Quoted(array_id_) + " declares " +
                          std::to_string(array_count_) + " values, more than its " +
                          std::to_string(array_bytes_) + " bytes of text can hold" + At(array_at_);
                return;
            }
            if (!array_id_.empty())
                arrays_[array_id_] = array_count_;
            break;
        case TKind::Source:
            if (!source_id_.empty() && source_count_ != kUnknown)
                sources_[source_id_] = source_count_;
            break;
        case TKind::Accessor:
            CheckAccessor();
            break;
        case TKind::Vertices:
            if (!vertices_id_.empty())
                vertices_[vertices_id_] = vertices_limit_;
            if (!geometry_id_.empty())
                geometry_vertices_[geometry_id_] = vertices_limit_;
            break;
        case TKind::Primitive:
            primitive_open_ = false;
            if (primitive_count_ > primitive_indices_)
                damage_ = "Collada: primitive count " + std::to_string(primitive_count_) + " exceeds the " +
                          std::to_string(primitive_indices_) + " indices of its <p> elements" +
                          At(primitive_at_);
            break;
        case TKind::P:
            indices_open_ = false;
            break;
        case TKind::Other:
            break;
        }
        (void)at;
    }

    // The last element's last component lies within the array; Assimp reads offset + index * stride on.
    void CheckAccessor() {
        if (source_count_ == kUnknown)
            source_count_ = accessor_count_;
        const std::uint64_t values = Lookup(arrays_, accessor_array_);
        if (accessor_count_ == 0 || values == kUnknown)
            return;
        const unsigned __int128 needed =
            static_cast<unsigned __int128>(accessor_count_ - 1) * accessor_stride_ + accessor_offset_ +
            accessor_size_;
        if (needed > values)
            damage_ = "Collada: accessor of " + Quoted(accessor_array_) + " (count " +
                      std::to_string(accessor_count_) + ", stride " + std::to_string(accessor_stride_) +
                      ", offset " + std::to_string(accessor_offset_) + ") does not fit its " +
                      std::to_string(values) + " values" + At(accessor_at_);
    }

    // Input offsets run below the number of inputs; each index is checked against the inputs at its place.
    void StartIndices(std::size_t at) {
        std::uint64_t largest = 0;
        for (const TInput& input : inputs_)
            largest = std::max(largest, input.offset);
        if (!inputs_.empty() && largest >= inputs_.size()) {
            damage_ = "Collada: input offset " + std::to_string(largest) + " of a primitive with " +
                      std::to_string(inputs_.size()) + " inputs" + At(at);
            return;
        }
        limits_.assign(inputs_.empty() ? 1 : static_cast<std::size_t>(largest) + 1, kUnknown);
        for (const TInput& input : inputs_)
            limits_[input.offset] = std::min(limits_[input.offset], input.limit);
        place_ = 0;
        indices_open_ = true;
    }

    void Text(std::size_t from, std::size_t to) {
        if (stack_.empty())
            return;
        if (stack_.back() == TKind::Array)
            array_bytes_ += to - from;
        else if (stack_.back() == TKind::P && indices_open_)
            Indices(from, to);
    }

    void Indices(std::size_t from, std::size_t to) {
        const char* const text = text_.data();
        std::size_t i = from;
        for (;;) {
            while (i < to && ClassOf(text[i]) == kSpaceByte)
                ++i;
            if (i == to)
                return;
            const std::size_t token_at = i;
            std::uint64_t index = 0;
            std::uint8_t byte_class;
            while (i < to && (byte_class = ClassOf(text[i])) == kDigitByte) {
                // Past 19 digits the value saturates; it is past every source then.
                index = index < kSaturatedIndex / 10 ? index * 10 + static_cast<unsigned>(text[i] - '0')
                                                     : kSaturatedIndex;
                ++i;
            }
            if (i < to && byte_class == kOtherByte) {
                // Assimp's integer read stops before such a token and never gets past it.
                std::size_t end = i;
                while (end < to && !IsSpace(text[end]))
                    ++end;
                damage_ = "Collada: <p> holds " + Quoted(text_.substr(token_at, end - token_at)) +
                          ", not an index" + At(token_at);
                return;
            }
            const std::uint64_t limit = limits_[place_];
            if (index >= limit) {
                damage_ = "Collada: index " + std::to_string(index) + " in <p> past the " +
                          std::to_string(limit) + " elements of its source" + At(token_at);
                return;
            }
            place_ = place_ + 1 == limits_.size() ? 0 : place_ + 1;
            ++primitive_indices_;
        }
    }

    std::string_view text_;
    std::string damage_;
    std::vector<TKind> stack_;

    // Values each array holds, elements each source's accessor gives, the least of a vertices' sources,
    // and that of each geometry's vertices.
    std::unordered_map<std::string, std::uint64_t> arrays_, sources_, vertices_, geometry_vertices_;
    std::size_t tag_at_ = 0;
    std::string geometry_id_;
    std::uint64_t skin_vertices_ = kUnknown;

    std::string array_id_;
    std::uint64_t array_count_ = 0, array_bytes_ = 0;
    std::size_t array_at_ = 0;

    std::string source_id_;
    std::uint64_t source_count_ = kUnknown;

    std::string accessor_array_;
    std::uint64_t accessor_count_ = 0, accessor_stride_ = 1, accessor_offset_ = 0, accessor_size_ = 0;
    std::size_t accessor_at_ = 0;

    std::string vertices_id_;
    std::uint64_t vertices_limit_ = kUnknown;

    bool primitive_open_ = false;
    std::uint64_t primitive_count_ = 0, primitive_indices_ = 0;
    std::size_t primitive_at_ = 0;
    std::vector<TInput> inputs_;

    bool indices_open_ = false;
    std::vector<std::uint64_t> limits_; // per place in an index group
    std::size_t place_ = 0;
};

} // namespace

std::string FindColladaDamage(std::string_view text) {
    return TColladaScan(text).Run();
}
