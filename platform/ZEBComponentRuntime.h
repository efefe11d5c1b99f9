// The component runtime: metaclasses, the interface dictionary, TIE adapters and BOA objects.
//
// Lifetime rules (the one place they are written down):
//
// * A component is one principal object with the extension objects made for it and the
//   adapters linked to it. Every object of a component answers QueryInterface for the whole
//   component: the base interface (IID_ZEBBaseUnknown or CLSID_ZEBBaseUnknown) gives the
//   principal, then come the principal's own interfaces, then the interface dictionary's
//   bindings for the principal's late type, whose factory gives an adapter or a BOA object.
//   An unknown interface gives E_NOINTERFACE and a null out pointer; a null out pointer gives
//   E_POINTER; an allocation failure in a factory gives E_OUTOFMEMORY. Every pointer handed out
//   holds one reference.
// * The component has one count, shared by the principal, its own interfaces and its
//   extensions. When it drops to zero the extensions are destroyed, then the principal.
// * Extensions: at most one per extension class and component, made through the class's
//   object factory on the first request that needs it; they die with their component.
// * Adapters: at most one per (component, interface) while it lives, so asking twice gives the
//   same pointer and lists can find an item by pointer. An adapter has a count of its own and
//   holds one reference on its component, so a held adapter keeps the component (and the
//   extension it forwards to) alive. The last Release of an adapter unlinks it at once and
//   destroys it; a later request makes a new adapter.
// * A factory returns its object without adding a reference: the runtime adds the caller's.
//   The runtime destroys an adapter whose construction failed (no extension could be made).
// * Counts are stabilised before destruction: AddRef and Release during a component's
//   destruction do not destroy it twice.
// * An object goes when its last reference is dropped. When that happens on a thread other than
//   the one that made the object, while that thread lives, the object goes when that thread next
//   releases anything or ends. A Release on an adapter whose count is already zero is a fatal
//   programming error and stops the process.
// * Dictionary registrations, metaclasses and binding values live until the process ends. A
//   library that registered bindings stays loaded to the end of the process, whatever the host
//   closes: its factories, adapters and extensions stay in place; queries, releases and ends of
//   sessions keep working, a second load finds the library as it was, and its static destructors
//   run when the process ends.
// * A registration that is not entered is recorded against the library of its factory and
//   reported to the host that loads that library: no binding fails to answer unseen.
//
// Threads: queries, AddRef and Release may come from any thread. The call context of a forwarded
// call is per thread.
//
// What passes through the TIE functions (all arguments as the adapters hand them):
// * object: the object that was asked for the interface; second: the principal of its
//   component. Tie_Link(object, second, iid) gives the adapter linked for iid, or null.
// * Tie_Construct finds or makes the extension of the class (through the object factory),
//   links the adapter to the component, fills the adapter's implementation field (the
//   extension) and runtime-link field (the principal), and returns the binding value: the
//   runtime's record of the (class, interface) binding, the same for every adapter of the
//   binding. When the extension cannot be made, both fields stay null, the adapter is not
//   linked and the binding value comes back unchanged.
// * Tie_AddRef and Tie_Release keep the adapter's count; Tie_Release sets the caller's delete
//   flag when the count reaches zero, after unlinking the adapter. Tie_Destruct, from the
//   adapter's destructor, releases the adapter's hold on its component.
// * Tie_StackCtx::Run(binding value, implementation) pushes a call frame on the calling
//   thread's chain and yields the extension to call; the context's destructor restores the
//   chain as it was.
// * ToCreateBOA finds or makes the code extension of the class and returns it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/ZEBBaseUnknown.h"

enum ENUMTypeOfClass : int {
  TypeOfClass_Unknown = 0,
  TypeOfClass_Interface = 1,
  TypeOfClass_Implementation = 2,  // a principal object, of a late type
  TypeOfClass_DataExtension = 3,
  TypeOfClass_CodeExtension = 4,
  TypeOfClass_TIE = 7,  // an adapter
};

// The metaclass layout that callers of fct_RetrieveMetaObject are built against.
inline constexpr int ZEB_METACLASS_REVISION = 32;
// The revision of a dictionary entry, and of the adapter protocol of the Tie_ functions.
inline constexpr int ZEB_DICTIONARY_REVISION = 1;

class ZEB_PLATFORM_API ZEBMetaClass {
 public:
  // The metaclass allocator: returns null when memory cannot be had.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  // The metaclass of an adapter: its interface id and name, the interface's metaclass (its
  // base), the metaclass of the class it forwards to, and the kind (TypeOfClass_TIE).
  ZEBMetaClass(const IID* iid, const char* interfaceName, const ZEBMetaClass* interfaceMeta,
               const ZEBMetaClass* classMeta, ENUMTypeOfClass kind);
  // Any other metaclass; see fct_RetrieveMetaObject.
  ZEBMetaClass(const char* className, ENUMTypeOfClass kind, const ZEBMetaClass* baseMeta,
               const char* lateType, const char* framework, const IID* iid);
  ZEBMetaClass(const ZEBMetaClass&) = delete;
  ZEBMetaClass& operator=(const ZEBMetaClass&) = delete;
  ~ZEBMetaClass();

  const char* GetClassName() const noexcept { return name_.c_str(); }
  ENUMTypeOfClass GetTypeOfClass() const noexcept { return kind_; }
  const ZEBMetaClass* GetBaseMetaClass() const noexcept { return base_; }
  const char* GetLateType() const noexcept { return lateType_.c_str(); }
  const char* GetFramework() const noexcept { return framework_.c_str(); }
  // The interface id of an interface or adapter metaclass, null otherwise.
  const IID* GetIID() const noexcept { return hasIid_ ? &iid_ : nullptr; }
  // The class an adapter forwards to; null for other metaclasses.
  const ZEBMetaClass* GetImplementationMetaClass() const noexcept { return implementation_; }
  // Nonzero when this metaclass or one of its bases bears the name.
  int IsAKindOf(const char* className) const noexcept;

 private:
  std::string name_;
  ENUMTypeOfClass kind_;
  const ZEBMetaClass* base_;
  const ZEBMetaClass* implementation_ = nullptr;
  std::string lateType_;
  std::string framework_;
  IID iid_{};
  bool hasIid_ = false;
  friend class ZEBRuntimeAccess;
  // Storage in which the runtime keeps what it has found for this class; null until it does, and
  // only the runtime reads or writes it.
  mutable std::atomic<const void*> runtime_[2] = {};
};

// The metaclass of a class, made once per class name and kept: a second call with the same
// name gives the first metaclass. Null when the revision is not ZEB_METACLASS_REVISION or when
// memory cannot be had.
ZEB_PLATFORM_API const ZEBMetaClass* fct_RetrieveMetaObject(const char* className,
                                                            ENUMTypeOfClass kind,
                                                            const ZEBMetaClass* baseMeta,
                                                            const char* lateType,
                                                            const char* framework, int revision);

// Makes an extension object, or returns null when memory cannot be had.
using ZEBObjectFactory = ZEBBaseUnknown* (*)();
// Gives the object answering one interface of a component: (object, second) as above.
using ZEBInterfaceFactory = ZEBBaseUnknown* (*)(ZEBBaseUnknown* object, ZEBBaseUnknown* second);

// One entry of the interface dictionary: components of the class's late type answer the
// interface through the factory. The entry lives until the process ends (there is no
// destructor), and so does the library of the factory. The runtime loads no library on first
// use: an entry whose libraryToLoad is not null, or that has a revision other than
// ZEB_DICTIONARY_REVISION, a null metaclass or a null factory, is not entered. A second entry
// for the same (late type, interface) is not entered either. An entry not entered is recorded
// against the factory's library (see above).
class ZEB_PLATFORM_API ZEBFillDictionary {
 public:
  ZEBFillDictionary(const ZEBMetaClass* classMeta, const ZEBMetaClass* interfaceMeta,
                    ZEBInterfaceFactory factory, const char* libraryToLoad, int revision) noexcept;
  bool IsEntered() const noexcept { return entered_; }

 private:
  bool entered_ = false;
};

// The adapter protocol.
ZEB_PLATFORM_API ZEBBaseUnknown* Tie_Link(ZEBBaseUnknown* object, ZEBBaseUnknown* second,
                                          const IID& iid);
ZEB_PLATFORM_API ZEBBaseUnknown* Tie_Construct(
    ZEBBaseUnknown* adapter, const ZEBMetaClass* adapterMeta, ZEBBaseUnknown** implementation,
    int revision, ZEBBaseUnknown* object, const char* classId, ENUMTypeOfClass classKind,
    ZEBBaseUnknown* bindingValue, ZEBObjectFactory objectFactory, ZEBBaseUnknown* second,
    ZEBBaseUnknown** runtimeLink);
ZEB_PLATFORM_API HRESULT Tie_Query(ZEBBaseUnknown* adapter, ZEBBaseUnknown* implementation,
                                   ZEBBaseUnknown* runtimeLink, const ZEBMetaClass* adapterMeta,
                                   int revision, const IID& iid, void** oPointer);
ZEB_PLATFORM_API std::uint32_t Tie_AddRef(ZEBBaseUnknown* implementation, ENUMTypeOfClass kind,
                                          std::int32_t* count);
ZEB_PLATFORM_API std::uint32_t Tie_Release(int* deleteFlag, ZEBBaseUnknown** implementation,
                                           ZEBBaseUnknown* runtimeLink, ENUMTypeOfClass kind,
                                           std::int32_t* count);
ZEB_PLATFORM_API void Tie_Destruct(ZEBBaseUnknown* adapter, ZEBBaseUnknown** implementation,
                                   ENUMTypeOfClass kind, std::int32_t count);

// The call context of one forwarded call, on the calling thread.
class ZEB_PLATFORM_API Tie_StackCtx {
 public:
  Tie_StackCtx() noexcept = default;
  Tie_StackCtx(const Tie_StackCtx&) = delete;
  Tie_StackCtx& operator=(const Tie_StackCtx&) = delete;
  // Restores the calling thread's chain as it was before Run.
  ~Tie_StackCtx();

  // Pushes this frame and yields the object to call.
  ZEBBaseUnknown* Run(ZEBBaseUnknown* bindingValue, ZEBBaseUnknown* implementation);

  // The innermost frame of the calling thread, or null.
  static const Tie_StackCtx* Current() noexcept;
  const Tie_StackCtx* Previous() const noexcept { return previous_; }
  ZEBBaseUnknown* Implementation() const noexcept { return implementation_; }
  ZEBBaseUnknown* BindingValue() const noexcept { return binding_; }

 private:
  const Tie_StackCtx* previous_ = nullptr;
  ZEBBaseUnknown* binding_ = nullptr;
  ZEBBaseUnknown* implementation_ = nullptr;
  bool pushed_ = false;
};

ZEB_PLATFORM_API IUnknown* ToCreateBOA(ZEBBaseUnknown* object, ZEBBaseUnknown* second,
                                       const ZEBMetaClass* classMeta, const IID& iid,
                                       ZEBObjectFactory objectFactory);
