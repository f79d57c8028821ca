// The pass over Collada text before Assimp parses it: a streaming scan of tags and of the text of the
// elements that Assimp reads by count or by index, without building a document.
#include "reader/guard_bytes.h"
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

// A negative index is read as 0 unless its magnitude wraps the importer's 32-bit integer.
constexpr std::uint64_t kLargestClampedMagnitude = std::uint64_t{1} << 31;

// The XML layer's blanks, which make a text child no text: space, tab, CR and LF.
constexpr bool IsXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The index lists are most of a large file: one table look-up a byte. Between indices the importer skips
// exactly the XML blanks; at any other byte that starts no number (a form feed too) it stops making
// progress and reads the same place for ever.
enum TByteClass : std::uint8_t { kOtherByte, kBlankByte, kDigitByte, kSignByte };
constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        classes[c] = IsDigit(byte)                ? kDigitByte
                     : IsXmlBlank(byte)           ? kBlankByte
                     : byte == '+' || byte == '-' ? kSignByte
                                                  : kOtherByte;
    }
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
    while (i < value.size() && IsAsciiSpace(value[i]))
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
    return std::string("\"").append(text.substr(0, 64)).append("\"");
}

// The attributes of a start tag that the pass looks at; a view without data is an absent attribute.
struct TTag {
    std::string_view name; // without a namespace prefix
    std::string_view id, source, count, stride, offset, semantic, type;
    bool empty = false; // written <name/>
};

enum class TKind : std::uint8_t {
    Other,
    Array,
    Source,
    Accessor,
    Vertices,
    Primitive,
    P,
    Weights,
    VCount,
    V
};

TKind KindOf(std::string_view name, TKind parent, bool in_primitive) {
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
    if (name == "vertex_weights")
        return TKind::Weights;
    if (name == "vcount" && parent == TKind::Weights)
        return TKind::VCount;
    if (name == "v" && parent == TKind::Weights)
        return TKind::V;
    return TKind::Other;
}

// Whether the element's text is read: as values, indices or counts.
bool HasReadText(TKind kind) {
    return kind == TKind::Array || kind == TKind::P || kind == TKind::VCount || kind == TKind::V;
}

// The fewest vertices one primitive of the kind takes, each a group of indices.
std::uint64_t PrimitiveCorners(std::string_view name) {
    if (name == "triangles")
        return 3;
    if (name == "lines")
        return 2;
    return 1;
}

const char* ElementOf(TKind kind) {
    return kind == TKind::VCount ? "<vcount>" : kind == TKind::V ? "<v>" : "<p>";
}

// Components an accessor reads per element for one <param>.
std::uint64_t ParamComponents(std::string_view type) {
    if (type == "float4x4")
        return 16;
    if (type == "float3x3")
        return 9;
    return 1;
}

// The one past the largest of offsets; kUnknown when that does not fit.
std::uint64_t GroupSize(std::uint64_t largest_offset) {
    return largest_offset >= kUnknown - 1 ? kUnknown : largest_offset + 1;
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
                Text(at, text_end, false);
            if (open == std::string_view::npos)
                break;
            at = Markup(open);
        }
        // Assimp resolves references once the whole file is parsed: an array or source may come after
        // what reads it.
        for (std::size_t i = 0; damage_.empty() && i < late_accessors_.size(); ++i)
            CheckAccessor(late_accessors_[i], true);
        for (std::size_t i = 0; damage_.empty() && i < late_weights_.size(); ++i)
            CheckWeightIndices(late_weights_[i], true);
        return damage_;
    }

private:
    struct TInput {
        std::uint64_t offset;
        std::uint64_t limit; // the elements its source holds, or kUnknown
    };

    struct TOpen {
        TKind kind;
        bool text_taken; // its text child has been seen
    };

    struct TAccessor {
        std::string array;
        std::uint64_t count = 0, stride = 1, offset = 0, size = 0;
        std::size_t at = 0;
    };

    // The largest joint and weight index of a skin's <v> (each plus one; 0 for none) and their sources.
    struct TWeightIndices {
        std::string joints, weights;
        std::uint64_t joints_used = 0, weights_used = 0;
        std::size_t at = 0;
    };

    // The tag or other markup at `open`; returns the offset past it (the end of the text when it is not
    // closed: the XML parser then refuses the file).
    std::size_t Markup(std::size_t open) {
        const std::string_view rest = text_.substr(open);
        if (rest.starts_with("<!--"))
            return Past(open, "-->");
        if (rest.starts_with("<![CDATA[")) {
            const std::size_t close = text_.find("]]>", open);
            if (close == std::string_view::npos)
                return text_.size();
            Text(open + 9, close, true);
            return close + 3;
        }
        if (rest.starts_with("<?"))
            return Past(open, "?>");
        if (rest.starts_with("<!")) {
            // A document type with an internal subset ends at "]>"; only a '[' before the first '>'
            // opens one, and looking no further keeps the scan linear.
            const std::size_t close = text_.find('>', open);
            if (close == std::string_view::npos)
                return text_.size();
            return text_.substr(open, close - open).find('[') != std::string_view::npos ? Past(open, "]>")
                                                                                        : close + 1;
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
            const TKind kind = stack_.back().kind;
            stack_.pop_back();
            Close(kind);
        }
        return end;
    }

    std::size_t StartTag(std::size_t open) {
        TTag tag;
        std::size_t at = open + 1;
        const std::size_t name_at = at;
        while (at < text_.size() && !IsAsciiSpace(text_[at]) && text_[at] != '/' && text_[at] != '>')
            ++at;
        tag.name = text_.substr(name_at, at - name_at);
        if (const std::size_t colon = tag.name.find(':'); colon != std::string_view::npos)
            tag.name.remove_prefix(colon + 1);
        at = Attributes(at, tag);
        if (at == std::string_view::npos)
            return text_.size();

        if (stack_.size() + 1 > static_cast<std::size_t>(kMaxColladaDepth)) {
            damage_ =
                "Collada: elements nested deeper than " + std::to_string(kMaxColladaDepth) + AtByte(open);
            return at;
        }
        const TKind kind = KindOf(tag.name, Parent(), primitive_open_);
        tag_at_ = open;
        Open(kind, tag, open);
        if (tag.empty)
            Close(kind);
        else
            stack_.push_back(TOpen{kind, false});
        return at;
    }

    TKind Parent() const { return stack_.empty() ? TKind::Other : stack_.back().kind; }

    // Reads the attributes up to the tag's end; returns the offset past '>' or npos when there is none.
    std::size_t Attributes(std::size_t at, TTag& tag) {
        for (;;) {
            while (at < text_.size() && IsAsciiSpace(text_[at]))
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
            while (at < text_.size() && !IsAsciiSpace(text_[at]) && text_[at] != '=' && text_[at] != '>' &&
                   text_[at] != '/')
                ++at;
            const std::string_view name = text_.substr(name_at, at - name_at);
            while (at < text_.size() && IsAsciiSpace(text_[at]))
                ++at;
            if (at >= text_.size() || text_[at] != '=')
                continue;
            ++at;
            while (at < text_.size() && IsAsciiSpace(text_[at]))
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
            accessor_ = TAccessor{std::string(LocalReference(tag.source)),
                                  AttributeNumber(tag.count, 0),
                                  AttributeNumber(tag.stride, 1),
                                  AttributeNumber(tag.offset, 0),
                                  0,
                                  at};
            break;
        case TKind::Vertices:
            vertices_id_ = std::string(tag.id);
            vertices_limit_ = kUnknown;
            break;
        case TKind::Primitive:
            primitive_open_ = true;
            primitive_count_ = AttributeNumber(tag.count, 0);
            primitive_corners_ = PrimitiveCorners(tag.name);
            primitive_indices_ = 0;
            primitive_at_ = at;
            inputs_.clear();
            break;
        case TKind::P:
            StartIndices();
            break;
        case TKind::Weights:
            StartWeights(tag);
            break;
        case TKind::VCount:
            break;
        case TKind::V:
            weight_place_ = 0;
            weight_group_ = GroupSize(std::max(joint_offset_ == kUnknown ? 0 : joint_offset_,
                                               weight_offset_ == kUnknown ? 0 : weight_offset_));
            break;
        case TKind::Other:
            Other(tag);
            break;
        }
    }

    // <param> of an accessor, <input> of vertices, primitives and vertex weights, and the skins of
    // geometries.
    void Other(const TTag& tag) {
        const TKind parent = Parent();
        if (tag.name == "geometry") {
            geometry_id_ = std::string(tag.id);
        } else if (tag.name == "skin") {
            skin_vertices_ = Lookup(geometry_vertices_, LocalReference(tag.source));
        } else if (tag.name == "param" && parent == TKind::Accessor) {
            accessor_.size += ParamComponents(tag.type);
        } else if (tag.name == "input" && parent == TKind::Vertices) {
            vertices_limit_ = std::min(vertices_limit_, Lookup(sources_, LocalReference(tag.source)));
        } else if (tag.name == "input" && parent == TKind::Primitive) {
            const std::string_view source = LocalReference(tag.source);
            const std::uint64_t limit =
                tag.semantic == "VERTEX" ? Lookup(vertices_, source) : Lookup(sources_, source);
            inputs_.push_back(TInput{AttributeNumber(tag.offset, 0), limit});
        } else if (tag.name == "input" && parent == TKind::Weights) {
            // Assimp reads a pair of indices per weight, the joint's and the weight's, at their offsets.
            if (tag.semantic == "JOINT") {
                joint_offset_ = AttributeNumber(tag.offset, 0);
                weight_indices_.joints = std::string(LocalReference(tag.source));
            } else if (tag.semantic == "WEIGHT") {
                weight_offset_ = AttributeNumber(tag.offset, 0);
                weight_indices_.weights = std::string(LocalReference(tag.source));
            }
        }
    }

    void StartWeights(const TTag& tag) {
        // Assimp looks up the weights of each vertex of the skinned mesh by its position index.
        const std::uint64_t count = AttributeNumber(tag.count, 0);
        if (skin_vertices_ != kUnknown && count < skin_vertices_) {
            damage_ = "Collada: vertex weights for " + std::to_string(count) + " of the " +
                      std::to_string(skin_vertices_) + " vertices of the skinned mesh" + AtByte(tag_at_);
            return;
        }
        weight_indices_ = TWeightIndices{};
        weight_indices_.at = tag_at_;
        joint_offset_ = weight_offset_ = kUnknown;
        weight_pairs_counted_ = weight_values_ = 0;
        weight_place_ = 0;
        weight_group_ = 1;
    }

    static std::uint64_t Lookup(const std::unordered_map<std::string, std::uint64_t>& map,
                                std::string_view id) {
        if (id.empty())
            return kUnknown;
        const auto found = map.find(std::string(id));
        return found == map.end() ? kUnknown : found->second;
    }

    void Close(TKind kind) {
        switch (kind) {
        case TKind::Array:
            CloseArray();
            break;
        case TKind::Source:
            if (!source_id_.empty() && source_count_ != kUnknown)
                sources_[source_id_] = source_count_;
            break;
        case TKind::Accessor:
            if (source_count_ == kUnknown)
                source_count_ = accessor_.count;
            CheckAccessor(accessor_, false);
            break;
        case TKind::Vertices:
            if (!vertices_id_.empty())
                vertices_[vertices_id_] = vertices_limit_;
            if (!geometry_id_.empty())
                geometry_vertices_[geometry_id_] = vertices_limit_;
            break;
        case TKind::Primitive:
            ClosePrimitive();
            break;
        case TKind::P:
            indices_open_ = false;
            break;
        case TKind::Weights:
            CloseWeights();
            break;
        case TKind::VCount:
        case TKind::V:
        case TKind::Other:
            break;
        }
    }

    void CloseArray() {
        // Assimp reserves the count at once, then reads that many values and refuses the file when they
        // run out: only a count that no text of this length could hold is damage here.
        if (array_count_ > (array_bytes_ + 1) / 2) {
            damage_ = "Collada: array " + Quoted(array_id_) + " declares " + std::to_string(array_count_) +
                      " values, more than its " + std::to_string(array_bytes_) + " bytes of text can hold" +
                      AtByte(array_at_);
            return;
        }
        // Which of two arrays of one id an accessor reads is not the pass's to guess.
        if (!array_id_.empty() && !arrays_.emplace(array_id_, array_count_).second)
            damage_ = "Collada: a second array with the id " + Quoted(array_id_) + AtByte(array_at_);
    }

    // The last element's last component lies within the array; Assimp reads offset + index * stride on.
    // An accessor of an array not seen yet is checked at the end (final).
    void CheckAccessor(const TAccessor& accessor, bool final) {
        if (accessor.count == 0)
            return;
        const std::uint64_t values = Lookup(arrays_, accessor.array);
        if (values == kUnknown) {
            if (!final && !accessor.array.empty())
                late_accessors_.push_back(accessor);
            return;
        }
        const unsigned __int128 needed =
            static_cast<unsigned __int128>(accessor.count - 1) * accessor.stride + accessor.offset +
            accessor.size;
        if (needed > values)
            damage_ = "Collada: accessor of " + Quoted(accessor.array) + " (count " +
                      std::to_string(accessor.count) + ", stride " + std::to_string(accessor.stride) +
                      ", offset " + std::to_string(accessor.offset) + ") does not fit its " +
                      std::to_string(values) + " values" + AtByte(accessor.at);
    }

    // Assimp reads count primitives of groups of indices, a group as long as the largest input offset
    // plus one, and sets aside room for them before it looks at the <p>.
    void ClosePrimitive() {
        primitive_open_ = false;
        if (primitive_count_ > primitive_indices_) {
            damage_ = "Collada: primitive count " + std::to_string(primitive_count_) + " exceeds the " +
                      std::to_string(primitive_indices_) + " indices of its <p> elements" +
                      AtByte(primitive_at_);
            return;
        }
        const std::uint64_t group = GroupSize(LargestInputOffset());
        const unsigned __int128 needed =
            static_cast<unsigned __int128>(primitive_count_) * primitive_corners_ * group;
        if (needed > primitive_indices_)
            damage_ = "Collada: primitive count " + std::to_string(primitive_count_) + " in groups of " +
                      std::to_string(group) + " indices (input offsets up to " +
                      std::to_string(LargestInputOffset()) + ") needs more than the " +
                      std::to_string(primitive_indices_) + " indices of its <p> elements" +
                      AtByte(primitive_at_);
    }

    std::uint64_t LargestInputOffset() const {
        std::uint64_t largest = 0;
        for (const TInput& input : inputs_)
            largest = std::max(largest, input.offset);
        return largest;
    }

    // Each index is checked against the inputs at its place in the group; offsets may leave gaps.
    void StartIndices() {
        places_.clear();
        for (const TInput& input : inputs_)
            places_.push_back(input);
        std::sort(places_.begin(), places_.end(),
                  [](const TInput& a, const TInput& b) { return a.offset < b.offset; });
        // One limit per place: the least of the inputs sharing it.
        std::size_t kept = 0;
        for (const TInput& input : places_) {
            if (kept > 0 && places_[kept - 1].offset == input.offset)
                places_[kept - 1].limit = std::min(places_[kept - 1].limit, input.limit);
            else
                places_[kept++] = input;
        }
        places_.resize(kept);
        group_ = GroupSize(LargestInputOffset());
        place_ = 0;
        next_place_ = 0;
        indices_open_ = true;
    }

    void CloseWeights() {
        if (!damage_.empty() || joint_offset_ == kUnknown || weight_offset_ == kUnknown)
            return;
        const std::uint64_t pairs = weight_values_ / weight_group_;
        if (weight_pairs_counted_ > pairs) {
            damage_ = "Collada: <vcount> of vertex weights counts " + std::to_string(weight_pairs_counted_) +
                      " joint and weight pairs, more than the " + std::to_string(pairs) + " in <v>" +
                      AtByte(weight_indices_.at);
            return;
        }
        CheckWeightIndices(weight_indices_, false);
    }

    // Assimp writes each weight into its joint's bone and reads the weight's value without a bound check.
    void CheckWeightIndices(const TWeightIndices& indices, bool final) {
        const std::uint64_t joints = Lookup(sources_, indices.joints);
        const std::uint64_t weights = Lookup(sources_, indices.weights);
        if (joints != kUnknown && indices.joints_used > joints)
            damage_ = "Collada: joint index " + std::to_string(indices.joints_used - 1) +
                      " in <v> past the " + std::to_string(joints) + " joints of its source" +
                      AtByte(indices.at);
        else if (weights != kUnknown && indices.weights_used > weights)
            damage_ = "Collada: weight index " + std::to_string(indices.weights_used - 1) +
                      " in <v> past the " + std::to_string(weights) + " weights of its source" +
                      AtByte(indices.at);
        else if (!final && (joints == kUnknown || weights == kUnknown))
            late_weights_.push_back(indices);
    }

    // The XML layer gives an element's first text or CDATA child as its text, a text of blanks alone
    // being no child; Assimp reads only that.
    void Text(std::size_t from, std::size_t to, bool cdata) {
        if (stack_.empty() || !HasReadText(stack_.back().kind) || stack_.back().text_taken)
            return;
        if (!cdata && std::all_of(text_.begin() + from, text_.begin() + to, IsXmlBlank))
            return;
        stack_.back().text_taken = true;
        const TKind kind = stack_.back().kind;
        if (kind == TKind::Array)
            array_bytes_ = to - from;
        else if (kind != TKind::P || indices_open_)
            Numbers(from, to, kind);
    }

    // The numbers of an index list, <vcount> or <v>, as Assimp reads them: an optional sign and digits
    // each, blanks between them.
    void Numbers(std::size_t from, std::size_t to, TKind kind) {
        const char* const text = text_.data();
        std::size_t i = from;
        for (;;) {
            while (i < to && ClassOf(text[i]) == kBlankByte)
                ++i;
            if (i == to)
                return;
            const std::size_t token_at = i;
            const std::uint8_t first_class = ClassOf(text[i]);
            if (first_class == kOtherByte) {
                // Assimp's integer read stops before such a byte and never gets past it.
                std::size_t end = i;
                while (end < to && ClassOf(text[end]) != kBlankByte)
                    ++end;
                damage_ = std::string("Collada: ") + ElementOf(kind) + " holds " +
                          Quoted(text_.substr(token_at, end - token_at)) + ", not an index" +
                          AtByte(token_at);
                return;
            }
            const bool negative = text[i] == '-';
            if (first_class == kSignByte)
                ++i;
            std::uint64_t magnitude = 0;
            while (i < to && ClassOf(text[i]) == kDigitByte) {
                // Past 19 digits the value saturates; it is past every source then.
                magnitude = magnitude < kSaturatedIndex / 10
                                ? magnitude * 10 + static_cast<unsigned>(text[i] - '0')
                                : kSaturatedIndex;
                ++i;
            }
            // Assimp clamps a negative index to 0.
            const std::uint64_t number = !negative                               ? magnitude
                                         : magnitude <= kLargestClampedMagnitude ? 0
                                                                                 : kSaturatedIndex;
            if (!Take(kind, number, token_at))
                return;
        }
    }

    bool Take(TKind kind, std::uint64_t number, std::size_t token_at) {
        if (kind == TKind::VCount) {
            weight_pairs_counted_ = std::min(weight_pairs_counted_ + number, kSaturatedIndex);
            return true;
        }
        if (kind == TKind::V) {
            if (weight_place_ == joint_offset_)
                weight_indices_.joints_used = std::max(weight_indices_.joints_used, number + 1);
            if (weight_place_ == weight_offset_)
                weight_indices_.weights_used = std::max(weight_indices_.weights_used, number + 1);
            ++weight_values_;
            if (++weight_place_ == weight_group_)
                weight_place_ = 0;
            return true;
        }
        std::uint64_t limit = kUnknown;
        if (next_place_ < places_.size() && places_[next_place_].offset == place_)
            limit = places_[next_place_++].limit;
        if (number >= limit) {
            damage_ = "Collada: index " + std::to_string(number) + " in <p> past the " +
                      std::to_string(limit) + " elements of its source" + AtByte(token_at);
            return false;
        }
        if (++place_ == group_) {
            place_ = 0;
            next_place_ = 0;
        }
        ++primitive_indices_;
        return true;
    }

    std::string_view text_;
    std::string damage_;
    std::vector<TOpen> stack_;

    // Values each array holds, elements each source's accessor gives, the least of a vertices' sources,
    // and that of each geometry's vertices.
    std::unordered_map<std::string, std::uint64_t> arrays_, sources_, vertices_, geometry_vertices_;
    std::vector<TAccessor> late_accessors_;
    std::vector<TWeightIndices> late_weights_;
    std::size_t tag_at_ = 0;
    std::string geometry_id_;
    std::uint64_t skin_vertices_ = kUnknown;

    std::string array_id_;
    std::uint64_t array_count_ = 0, array_bytes_ = 0;
    std::size_t array_at_ = 0;

    std::string source_id_;
    std::uint64_t source_count_ = kUnknown;

    TAccessor accessor_;

    std::string vertices_id_;
    std::uint64_t vertices_limit_ = kUnknown;

    bool primitive_open_ = false;
    std::uint64_t primitive_count_ = 0, primitive_corners_ = 1, primitive_indices_ = 0;
    std::size_t primitive_at_ = 0;
    std::vector<TInput> inputs_;

    bool indices_open_ = false;
    std::vector<TInput> places_; // the inputs by offset, one per offset
    std::uint64_t group_ = 1, place_ = 0;
    std::size_t next_place_ = 0;

    TWeightIndices weight_indices_;
    std::uint64_t joint_offset_ = kUnknown, weight_offset_ = kUnknown;
    std::uint64_t weight_pairs_counted_ = 0, weight_values_ = 0, weight_place_ = 0, weight_group_ = 1;
};

} // namespace

std::string FindColladaDamage(std::string_view text) {
    // A .zae archive would be unpacked by the importer and its inner file parsed without this pass.
    if (text.starts_with(std::string_view("PK\x03\x04", 4)))
        return "Collada: a zip archive (.zae), whose inner file cannot be checked before the import";
    return TColladaScan(text).Run();
}
