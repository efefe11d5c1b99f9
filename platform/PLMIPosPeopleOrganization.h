// The people-organization interfaces of persons, organizations and projects. Each one's first
// operation gives the object's identifier text ("V_id").
#pragma once

#include "platform/ZEBBaseUnknown.h"
#include "platform/ZEBString.h"

ZEB_PLATFORM_API extern const IID IID_PLMIPosObject;
ZEB_PLATFORM_API extern const IID IID_PLMIPosGrantee;
ZEB_PLATFORM_API extern const IID IID_PLMIPosOrganization;
ZEB_PLATFORM_API extern const IID IID_PLMIPosProject;

class ZEB_PLATFORM_API PLMIPosObject : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosObject)
 public:
  virtual HRESULT GetIdentifier(ZEBUnicodeString& oIdentifier) = 0;
};

// Who an authorization can be granted to: organizations and persons.
class ZEB_PLATFORM_API PLMIPosGrantee : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosGrantee)
 public:
  virtual HRESULT GetIdentifier(ZEBUnicodeString& oIdentifier) = 0;
};

class ZEB_PLATFORM_API PLMIPosOrganization : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosOrganization)
 public:
  virtual HRESULT GetIdentifier(ZEBUnicodeString& oIdentifier) = 0;
};

class ZEB_PLATFORM_API PLMIPosProject : public ZEBBaseUnknown {
  ZEB_DECLARE_INTERFACE(PLMIPosProject)
 public:
  virtual HRESULT GetIdentifier(ZEBUnicodeString& oIdentifier) = 0;
};
