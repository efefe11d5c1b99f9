// Operations shared by several classes: implemented once, as static members of an operations
// class that take the extension first, and published as members of every class that answers
// their interface, from the interface's own operation list:
//
//   struct ACIOperations {
//     static HRESULT GetACL(PLMPosCoreObject& self, PLMIPosCoreACL_var& oACL);
//     ...
//   };
//   template <class Base>
//   class PLMPosCoreACIOperations : public Base {
//    public:
//     using Operations = ACIOperations;
//     PLMIPosCoreACI_OPERATIONS(QUORVANE_PUBLISH_OPERATION)
//   };
//   class PLMPosCoreACIGroup : public PLMPosCoreACIOperations<PLMPosCoreObject> { ... };
//
// The class's adapter then reaches the one implementation; the class adds nothing to it.
#pragma once

#define QUORVANE_WITH_SELF(...) (*this __VA_OPT__(, ) __VA_ARGS__)
#define QUORVANE_PUBLISH_OPERATION(name, parameters, arguments) \
  HRESULT name parameters {                                     \
    return Operations::name QUORVANE_WITH_SELF arguments;       \
  }
