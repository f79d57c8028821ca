// The kernel's product structure: transformations, occurrences, loaded products, the model and its
// post-processing pass.
#include "host/jx_model_file.h"
#include "host/jx_product.h"
#include "kernel/jx_kernel_internal.h"

#include <cmath>
#include <memory>

// Builds the occurrence tree of a model and the data around it. Occurrences own their children
// through counted holders and point back with a raw parent, while a prototype link lets one
// occurrence borrow the part of another. AddChild and SetPrototype refuse links that would close a
// circle, which is what lets the loops along parents and prototypes end. The model file holds
// products, root and unit, and the post-processing pass records its runs on it.
JxTransformation::~JxTransformation() {}

// Returns an empty holder when all twelve values lie within tolerance of a default matrix, so an
// identity placement costs no object. A tolerance of 0 asks for exact equality.
JxCountedPtr<JxTransformation> JxCreateTransformation(double a1, double b1, double c1, double a2, double b2,
                                                      double c2, double a3, double b3, double c3, double a4,
                                                      double b4, double c4, double tolerance) {
    JxMatrix matrix;
    const double columns[12] = {a1, b1, c1, a2, b2, c2, a3, b3, c3, a4, b4, c4};
    bool identity = true;
    for (int i = 0; i < 12; ++i) {
        // Three values go to each group of four, leaving the fourth as the default matrix has it:
        // i = 4 gives 1 * 4 + 1 = 5, and i = 11 gives 14.
        int at = (i / 3) * 4 + i % 3;
        // A NaN lies within no tolerance.
        if (!(std::fabs(columns[i] - matrix.data[at]) <= tolerance))
            identity = false;
        matrix.data[at] = columns[i];
    }
    if (identity)
        return JxCountedPtr<JxTransformation>();
    auto* transformation = new JxTransformation(matrix);
    // Turns a null from a non-throwing operator new into an exception, so an empty holder from
    // here means identity and not lack of memory.
    if (transformation == nullptr)
        throw JxuMallocException{sizeof(JxTransformation)};
    return JxCountedPtr<JxTransformation>(transformation);
}

JxProductOccurrence::JxProductOccurrence(const JxCountedPtr<JxProductInformation>& product_information,
                                         const JxCountedPtr<JxTransformation>& placement,
                                         int occurrence_value)
    : information(product_information), transformation(placement), value(occurrence_value) {}

JxProductOccurrence::~JxProductOccurrence() {
    delete graphics;
    // A child that others still hold outlives its parent.
    for (std::uint32_t i = 0; i < children.Count(); ++i) {
        JxProductOccurrence* child = children[i].GetRaw();
        // Clears the back pointer only where it names this occurrence, since it would dangle after
        // the destructor.
        if (child != nullptr && child->parent == this)
            child->parent = nullptr;
    }
}

// An occurrence has at most one parent. Null, itself, an occurrence already placed or one of its
// own ancestors is refused with -1, and nothing is changed.
int JxProductOccurrence::AddChild(const JxCountedPtr<JxProductOccurrence>& child) {
    JxProductOccurrence* added = child.GetRaw();
    if (added == nullptr || added == this || added->parent != nullptr)
        return -1;
    for (const JxProductOccurrence* above = parent; above != nullptr; above = above->parent) {
        if (above == added)
            return -1;
    }
    children.Add(child);
    added->parent = this;
    return 0;
}

void JxProductOccurrence::FinishChildren() {
    children.SetCapacity(children.Count());
}

// The whole chain of the new prototype is searched for this occurrence before a field is set, so a
// refusal leaves the old prototype in place.
int JxProductOccurrence::SetPrototype(const JxCountedPtr<JxProductOccurrence>& new_prototype,
                                      int prototype_value, bool prototype_flag) {
    const JxProductOccurrence* chain = new_prototype.GetRaw();
    if (chain == nullptr)
        return -1;
    for (; chain != nullptr; chain = chain->prototype.GetRaw()) {
        if (chain == this)
            return -1;
    }
    prototype = new_prototype;
    prototypeValue = prototype_value;
    prototypeFlag = prototype_flag;
    return 0;
}

// The nearest part wins: its own, else the first found down the prototypes. The raw pointer is not
// counted, so a caller that keeps it needs a holder of its own.
JxPartDefinition* JxProductOccurrence::EffectivePart() const {
    for (const JxProductOccurrence* o = this; o != nullptr; o = o->prototype.GetRaw()) {
        if (!o->part.IsNull())
            return o->part.GetRaw();
    }
    return nullptr;
}

JxLoadedProduct::JxLoadedProduct(const JxCountedPtr<JxProductOccurrence>& loaded_product)
    : product(loaded_product) {}

JxLoadedProduct::~JxLoadedProduct() {}

void JxLoadedProduct::SetLoadValue(std::uint64_t value) {
    loadValue = value;
}

JxModelFile::JxModelFile() = default;

JxModelFile::~JxModelFile() {}

void JxModelFile::SetUnit(double factor) {
    unit = JxModelUnit{factor, true};
}

int JxModelFile::GetUnit(double& factor) const {
    if (!unit.isSet)
        return kJxStatusNoUnit;
    factor = unit.factor;
    return 0;
}

double JxModelFile::GetUnitFactor() const {
    return unit.isSet ? unit.factor : 1.0;
}

// Replacing the root does not take the former one out of products, and repeated calls with the
// flag set add the occurrence again.
void JxModelFile::SetRootOccurrence(const JxCountedPtr<JxProductOccurrence>& new_root, bool add_to_products) {
    root = new_root;
    if (add_to_products && !new_root.IsNull())
        products.Add(new_root);
}

void JxModelFile::SetFileName(const JxSharedWString& name) {
    fileName = name;
}

void JxModelFile::Clear() {
    formatCode = 0;
    unit = JxModelUnit{};
    modellerInformation = JxOwnedPtr<JxModellerInformation>();
    loadedProducts.Clear();
    products.Clear();
    root.Release();
    fileName = JxSharedWString();
    SetName(static_cast<const char16_t*>(nullptr));
    value64 = 0;
    value32 = 0;
    postProcessRuns = 0;
    postProcessLoadValue = 0;
    postProcessCompletions = 0;
}

JxModelPostProcessResult::~JxModelPostProcessResult() {}

int JxModelPostProcessResult::Complete() {
    ++model->postProcessCompletions;
    return 0;
}

JxModelPostProcess::JxModelPostProcess() = default;

JxModelPostProcess::~JxModelPostProcess() {}

// An armed fault gives null and leaves the model's counters alone. Otherwise the result belongs to
// this object and is destroyed by the next successful Run.
JxModelPostProcessResult* JxModelPostProcess::Run(JxModelFile& model, std::uint64_t load_value) {
    if (JxKernelTakeFault(JxKernelFault::PostProcess))
        return nullptr;
    result = std::make_unique<JxModelPostProcessResult>(model);
    ++model.postProcessRuns;
    model.postProcessLoadValue = load_value;
    return result.get();
}
