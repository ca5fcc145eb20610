/*
 * Parameter name constants, defined inline so every library that includes them uses one spelling;
 * a module reading values another module wrote must look them up under the identical name.
 */
#pragma once
// Parameter names that the command modules of several libraries share.

namespace roamlens {

inline constexpr const char* SDataParam = "Data";
inline constexpr const char* SListParamName = "List";
inline constexpr const char* SStatusListParam = "StatusList";
inline constexpr const char* SCamerasParam = "Cameras";
inline constexpr const char* SServerIDParam = "ServerID";
inline constexpr const char* SObjectsParam = "Objects";
inline constexpr const char* SGroupsParam = "Groups";
inline constexpr const char* SUserParam = "User";
inline constexpr const char* SInfoParam = "Info";
inline constexpr const char* SPlateListParam = "PlateList";

}  // namespace roamlens
