// The attributes that every security entity has, whatever its family: the external identifier
// that names it in the client core (an instance's is its reference's identifier with "_Instance"
// appended), and the identifier and description of PLMIPosCoreObject. A family's own attributes
// are named in a header of that family.
#pragma once

namespace quorvane {

inline constexpr const char* kExternalIdAttribute = "PLM_ExternalID";
inline constexpr const char* kIdAttribute = "V_id";
inline constexpr const char* kDescriptionAttribute = "V_description";

}  // namespace quorvane
