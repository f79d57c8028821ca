// The host's model: its products, unit, file name and modeller information, its traversal and the
// post-processing pass that ends a read.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_base_objects.h"
#include "host/jx_holders.h"
#include "host/jx_platform.h"
#include "host/jx_product.h"
#include "host/jx_shared_wstring.h"

#include <cstdint>
#include <memory>

#pragma GCC visibility push(default)

class PYRKVisitorContainer;

// What JxModelFile::GetUnit answers while no unit is set.
inline constexpr int kJxStatusNoUnit = 303;

// The model's unit, a factor; unset until SetUnit.
struct JxModelUnit {
    double factor = 1.0;
    bool isSet = false;
};

class JxModelFile : public JxPRCBase {
public:
    static constexpr int kClassId = 1000900;

    JxModelFile();
    JxModelFile(const JxModelFile&) = delete;
    JxModelFile& operator=(const JxModelFile&) = delete;
    ~JxModelFile() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxPRCBase::IsA(class_id); }
    const char* GetClassName() const override { return "JxModelFile"; }

    void SetUnit(double factor);
    // kJxStatusNoUnit while no unit is set (factor untouched), else 0 and the unit.
    int GetUnit(double& factor) const;
    // The unit, or 1.0 while none is set.
    double GetUnitFactor() const;

    // The top-level occurrences in order.
    const JxObjectArray<JxCountedPtr<JxProductOccurrence>>& GetProducts() const { return products; }
    // Makes root the root occurrence (a null root clears it) and, with add_to_products, appends it to the
    // products.
    virtual void SetRootOccurrence(const JxCountedPtr<JxProductOccurrence>& new_root, bool add_to_products);

    void SetFileName(const JxSharedWString& name);
    // The input file's wide name, or null when none is set.
    const char16_t* GetFileName() const { return fileName.Text(); }

    // Forgets everything the model holds, its name included; the model is as new.
    void Clear();

    // Walks the model: the model, then each product in order; for an occurrence, the non-null items of its
    // effective part in order, then its own children in order (a prototype is never entered, nor are its
    // children walked). For each entity the container's visitors are entered in order, and those whose Enter
    // gave 0 or PYRKVisitSkip are left in reverse order after the entity's subtree. PYRKVisitSkip skips the
    // later visitors and the subtree; a negative result (of an Enter or a Leave) stops the walk once the
    // pending Leave calls are made, and is returned; other results count as 0. Depths: the model 0, each
    // level below one more. The model holds one reference more for the call and is never deleted by it
    // (so a model on the stack can be walked); a model held by a JxOwnedPtr throws JxStrongAssertFailed.
    // Exceptions of the visitors pass through.
    int Traverse(PYRKVisitorContainer& container);

    // The reader's members.
    std::int32_t formatCode = 0;
    JxModelUnit unit;
    JxOwnedPtr<JxModellerInformation> modellerInformation;
    JxObjectArray<JxCountedPtr<JxLoadedProduct>> loadedProducts;

    // The kernel's own state.
    JxObjectArray<JxCountedPtr<JxProductOccurrence>> products;
    JxCountedPtr<JxProductOccurrence> root;
    JxSharedWString fileName;
    // What the post-processing pass recorded: its runs, the last load value, its results' completions.
    int postProcessRuns = 0;
    std::uint64_t postProcessLoadValue = 0;
    int postProcessCompletions = 0;
};

// What JxModelPostProcess::Run yields; it belongs to the pass.
class JxModelPostProcessResult {
public:
    explicit JxModelPostProcessResult(JxModelFile& processed) : model(&processed) {}
    JxModelPostProcessResult(const JxModelPostProcessResult&) = delete;
    JxModelPostProcessResult& operator=(const JxModelPostProcessResult&) = delete;
    virtual ~JxModelPostProcessResult();

    // Records the completion on the model; 0.
    virtual int Complete();

    JxModelFile* model;
};

// The pass that ends a read, built on the stack; the model must outlive it.
class JxModelPostProcess {
public:
    JxModelPostProcess();
    JxModelPostProcess(const JxModelPostProcess&) = delete;
    JxModelPostProcess& operator=(const JxModelPostProcess&) = delete;
    ~JxModelPostProcess();

    // Records the run and the load value on the model and returns a result that the pass owns, or null
    // under the PostProcess fault (nothing recorded then).
    JxModelPostProcessResult* Run(JxModelFile& model, std::uint64_t load_value);

    // The kernel's own state: the last run's result, deleted with the pass or by the next run.
    std::unique_ptr<JxModelPostProcessResult> result;
};

#pragma GCC visibility pop
