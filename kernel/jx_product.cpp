// The kernel's parts of modeller and product information and of part definitions.
#include "host/jx_product.h"

// Gives modeller and product information their plain storage and fixed zero defaults, and lets
// part definitions collect the representation items that a model walk later visits.
JxModellerInformation::JxModellerInformation(std::int32_t format, std::int32_t) {
    modellerTypes.Add(static_cast<EModellerType>(format));
}

JxModellerInformation::~JxModellerInformation() {}

JxProductInformationEntry::~JxProductInformationEntry() {}

JxProductInformation::JxProductInformation() = default;

JxProductInformationGeneric::~JxProductInformationGeneric() {}

void JxProductInformationGeneric::SetName(const JxSharedWString& new_name) {
    name = new_name;
}
const JxSharedWString& JxProductInformationGeneric::GetName() const {
    return name;
}

double JxProductInformationGeneric::DefaultValue1() {
    return 0.0;
}
double JxProductInformationGeneric::DefaultValue2() {
    return 0.0;
}
double JxProductInformationGeneric::DefaultValue3() {
    return 0.0;
}
double JxProductInformationGeneric::DefaultValue4() {
    return 0.0;
}
double JxProductInformationGeneric::DefaultValue5() {
    return 0.0;
}
double JxProductInformationGeneric::DefaultValue6() {
    return 0.0;
}
std::int16_t JxProductInformationGeneric::DefaultShortValue() {
    return 0;
}

JxPartDefinition::~JxPartDefinition() {}

// Refuses an empty holder with -1 and otherwise returns 0. There is no test for duplicates: an
// item added twice is stored twice and so visited twice. The second argument has no effect. Items
// keep the order in which they were added.
int JxPartDefinition::AddRepresentationItem(const JxCountedPtr<JxRepresentationItem>& item, int) {
    if (item.IsNull())
        return -1;
    representationItems.Add(item);
    return 0;
}
