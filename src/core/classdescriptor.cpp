#include "core/classdescriptor.h"

#include "core/base.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"

namespace core {

void DoNothing() {}

CBase* NullFactory(CClassDescriptor*) {
    return nullptr;
}

bool CommandNoOp(CBase*, CCommandPrototype*) {
    return true;
}

CClassDescriptor::CClassDescriptor(std::string_view name, CObjManager* kernel) : name_(name), kernel_(kernel) {}

CClassDescriptor::~CClassDescriptor() = default;

bool CClassDescriptor::SetCallbacks(ClassInitFunc init, ClassFiniFunc fini, ClassFactoryFunc factory) {
    init_ = init;
    fini_ = fini;
    factory_ = factory;
    if (init_ != nullptr)
        init_(this, kernel_);
    return true;
}

bool CClassDescriptor::RunLateInit() {
    if (name_ == "ctclmgr") {
        init_ = CTclManager::ClassInit;
        factory_ = CTclManager::ClassFactory;
        fini_ = DoNothing;
        CClassDescriptor* manager = kernel_ != nullptr ? kernel_->GetClass("ctclmanager") : nullptr;
        if (manager != nullptr && manager->EngineKeepsOne()) {
            SetEngineKeepsOne(manager->EnginePlace(), manager);
            manager->SetEngineKeepsOne(manager->EnginePlace(), this);
        }
    }
    if (init_ == nullptr)
        return false;
    init_(this, kernel_);
    return true;
}

void CClassDescriptor::SetEngineKeepsOne(std::string_view place, CClassDescriptor* sameClass) {
    keepsOne_ = true;
    place_ = place;
    if (sameClass != nullptr)
        sameClass_ = sameClass;
}

bool CClassDescriptor::HasLiveInstance() const {
    return ownInstances_ > 0 || (sameClass_ != nullptr && sameClass_->ownInstances_ > 0);
}

CBase* CClassDescriptor::CreateInstance() {
    if (factory_ == nullptr || (keepsOne_ && HasLiveInstance()))
        return nullptr;
    // An object without a number could be neither found nor told from a dead one.
    if (kernel_ != nullptr && kernel_->NoteHandlesUsedUp())
        return nullptr;
    CBase* object = factory_(this);
    if (object == nullptr)
        return nullptr;
    object->SetClassDescriptor(this);
    ++ownInstances_;
    AddInstance();
    return object;
}

void CClassDescriptor::AddInstance() {
    for (CClassDescriptor* d = this; d != nullptr; d = d->parent_)
        ++d->classInstances_;
}

void CClassDescriptor::RemoveInstance() {
    --ownInstances_;
    for (CClassDescriptor* d = this; d != nullptr; d = d->parent_)
        --d->classInstances_;
}

bool CClassDescriptor::RegisterCommand(std::string_view name, std::string_view signature, uint32_t code,
                                       CommandHandler handler, std::string_view usage) {
    if (byName_ && byName_->find(name) != byName_->end())
        return false;
    if (byCode_ && byCode_->find(code) != byCode_->end())
        return false;
    auto proto = std::make_unique<CCommandPrototype>(name, signature, code, handler);
    if (!proto->IsValid())
        return false;
    proto->usage.assign(usage);
    if (!byName_) {
        byName_ = std::make_unique<NameMap>();
        byCode_ = std::make_unique<CodeMap>();
    }
    byName_->emplace(std::string(name), proto.get());
    byCode_->emplace(code, std::move(proto));
    if (kernel_ != nullptr)
        kernel_->NoteTreeChanged();
    return true;
}

void CClassDescriptor::SetParent(CClassDescriptor* parent) {
    parent_ = parent;
    if (kernel_ != nullptr)
        kernel_->NoteTreeChanged();
}

CCommandPrototype* CClassDescriptor::FindCommand(std::string_view name) const {
    for (const CClassDescriptor* d = this; d != nullptr; d = d->parent_) {
        if (!d->byName_)
            continue;
        auto it = d->byName_->find(name);
        if (it != d->byName_->end())
            return it->second;
    }
    return nullptr;
}

} // namespace core
