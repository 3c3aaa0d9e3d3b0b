/*
 * Keeps what the engine knows of a script class: its callbacks, its parent, its commands and how
 * many instances are alive. RegisterCommandTable turns static rows into prototypes through
 * RegisterCommand, and FindCommand later resolves a name along the parent chain. CreateInstance
 * tests the limits before it runs the factory, and each object it counts must later be matched by
 * one RemoveInstance.
 */
#include "core/classdescriptor.h"

#include <cstdio>
#include <cstdlib>

#include "core/base.h"
#include "core/commandbinding.h"

namespace core {

void DoNothing() {}

// For classes that have a descriptor but make no objects: CreateInstance passes the null on and
// counts nothing.
CBase* NullFactory(CClassDescriptor*) {
    return nullptr;
}

// RegisterCommandTable recognises this handler by its address.
bool CommandNoOp(CBase*, CCommandPrototype*) {
    return true;
}

CClassDescriptor::CClassDescriptor(std::string_view name, IObjectTree* tree) : name_(name), tree_(tree) {}

CClassDescriptor::~CClassDescriptor() = default;

// The callbacks are stored before init runs, so init sees the descriptor with all of them in
// place.
bool CClassDescriptor::SetCallbacks(ClassInitFunc init, ClassFiniFunc fini, ClassFactoryFunc factory,
                                    CObjManager* kernel) {
    init_ = init;
    fini_ = fini;
    factory_ = factory;
    kernel_ = kernel;
    if (init_ != nullptr)
        init_(this, kernel);
    return true;
}

// Passing null for sameClass keeps a link set earlier instead of clearing it.
void CClassDescriptor::SetEngineKeepsOne(std::string_view place, CClassDescriptor* sameClass) {
    keepsOne_ = true;
    place_ = place;
    if (sameClass != nullptr)
        sameClass_ = sameClass;
}

// Uses the own counts, so an instance of a derived class does not block creation. The linked
// descriptor is included, so two descriptors can share one limit.
bool CClassDescriptor::HasLiveInstance() const {
    return ownInstances_ > 0 || (sameClass_ != nullptr && sameClass_->ownInstances_ > 0);
}

CBase* CClassDescriptor::CreateInstance() {
    if (factory_ == nullptr || (keepsOne_ && HasLiveInstance()))
        return nullptr;
    // An object without a number could be neither found nor told from a dead one.
    if (tree_ != nullptr && (tree_->NoteHandlesUsedUp() || !tree_->MayMakeObject()))
        return nullptr;
    CBase* object = factory_(this);
    if (object == nullptr)
        return nullptr;
    object->SetClassDescriptor(this);
    ++ownInstances_;
    AddInstance();
    return object;
}

// Raises the total of this class and its ancestors: one new B derived from A adds 1 to both. The
// own count is left to CreateInstance, whereas RemoveInstance lowers both kinds.
void CClassDescriptor::AddInstance() {
    for (CClassDescriptor* d = this; d != nullptr; d = d->parent_)
        ++d->classInstances_;
}

void CClassDescriptor::RemoveInstance() {
    --ownInstances_;
    for (CClassDescriptor* d = this; d != nullptr; d = d->parent_)
        --d->classInstances_;
}

// Names and codes must be unique within this class only; a derived class may reuse a parent's
// name, and FindCommand then meets the derived one first.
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
    // The code map owns the prototype and the name map only points to it, so this line must come
    // before the move below.
    byName_->emplace(std::string(name), proto.get());
    byCode_->emplace(code, std::move(proto));
    if (tree_ != nullptr)
        tree_->NoteTreeChanged();
    return true;
}

// Set the parent before instances exist, because RemoveInstance walks the chain as it is then, not
// as it was at creation.
void CClassDescriptor::SetParent(CClassDescriptor* parent) {
    parent_ = parent;
    if (tree_ != nullptr)
        tree_->NoteTreeChanged();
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

bool CBase::IsA(const CClassDescriptor* descriptor) const {
    const CClassDescriptor* own = GetClassDescriptor();
    return own != nullptr && descriptor != nullptr && own->DerivesFrom(descriptor);
}

void RegisterCommandTable(CClassDescriptor* descriptor, CommandTable table) {
    for (const CommandDef& def : table) {
        // A bound handler that cannot read the row's arguments is a mistake in the table: stop at once, on
        // the first run, instead of when a script first calls the command.
        std::string_view inputs, outputs;
        // Handlers without a description skip this check.
        if (binding::DescriptionOf(def.handler, inputs, outputs) &&
            !binding::SignatureFits(def.signature, inputs, outputs)) {
            std::fprintf(stderr,
                         "command table of %s: \"%s\" has the signature \"%s\" but its handler reads \"%.*s\" "
                         "and writes \"%.*s\"\n",
                         descriptor->Name().c_str(), def.name, def.signature, static_cast<int>(inputs.size()),
                         inputs.data(), static_cast<int>(outputs.size()), outputs.data());
            std::abort();
        }
        // A row that is refused, for example as a duplicate, is passed over and the earlier
        // command keeps its settings.
        if (descriptor->RegisterCommand(def.name, def.signature, FourCC(def.code), def.handler, def.usage)) {
            CCommandPrototype* proto = descriptor->FindCommand(def.name);
            proto->mark = def.mark;
            // A command that is accepted and does nothing takes every number: there is nothing it could keep.
            proto->numbers =
                binding::TakesAnyNumber(def.handler) || def.handler == &CommandNoOp ? Numbers::Any : def.numbers;
        }
    }
}

} // namespace core
