#pragma once
// Users, user groups, the server-wide user options and directory users of the main server; the
// per-object rights of users and groups with the packed text they fold into; and the commands that
// list, fetch, store and block them. The service registers the commands and handles none of them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "UEnumNames.h"
#include "URegistrationCommands.h"
#include "USerializableLists.h"

namespace roamlens {

// ---- User and group records ----------------------------------------------------------------

ROAMLENS_ENUM(TUserType, utTelvaris, utActiveDirectory)
ROAMLENS_ENUM(TUserAuthenticationMethod, amUsername, amTactiva, amUsernameOrTactiva, amUsernameAndTactiva)
ROAMLENS_ENUM(TUserOwnershipIdentificationWatermarkTextPosition, wpTopLeft, wpTopRight, wpCenter, wpBottomLeft,
              wpBottomRight)
ROAMLENS_ENUM(TActiveDirectoryError, adOk, adError)
ROAMLENS_ENUM(TRecursoUsuario, truGravacaoLocal, truScreenShot, truConfigDesabilitar, truForceFullScreen,
              truForceHideControls, truDisableContextMenus, truDisablePrintScreen, truNaoFechar, truNaoMinimizar,
              truBloquearEstacao)
// One value per right flag of TDireitosUsuario ("tdu" + the field's name); the enumeration's order
// is not the order of the fields.
ROAMLENS_ENUM(TDireitoUsuario, tduNone, tduVideoExportacao, tduVideoMotionSearch, tduAudioOutputGroupsRegister,
              tduScreenViewsUser, tduScreenViewsPublic, tduCamerasConfig, tduCamerasStatus, tduLockPTZ, tduCreatePreset,
              tduCameraPrivacyMode, tduIODevicesRegistration, tduIODevicesStatus, tduAlertasContatosConfig,
              tduEventLogView, tduAlertasEventosManuais, tduAlarmsActivateOutput, tduVirtualMatrixUsage,
              tduVirtualMatrixJoin, tduServidorConfig, tduMonitoramentoServidor, tduAnalyticsConfigurationsConfig,
              tduAnalyticsConfigurationsStatus, tduAnalyticsReporting, tduLPRSettings, tduLPRConfigurationsStatus,
              tduLPRAllowRegistrationFromClient, tduLPRReporting, tduLPRModifyPlates, tduLogServidorVisualizacao,
              tduEstilosMosaicosConfig, tduUsuariosConfig, tduUsuariosAtividade, tduMapsConfig, tduGlobalEventsConfig,
              tduGlobalEventsTrigger, tduWebPagesConfig, tduScheduledEventsConfig, tduScheduledEventsStatus,
              tduReportAuthenticationVisualization, tduBookmarkRegistration, tduBookmarkView, tduBookmarkRemove,
              tduOperationalMapConfig, tduRecordingLockRegistration, tduRecordingLockRemove, tduRecordingLockView)

struct TUserLoginRestrictions {
  TBytes Schedule;
  std::string IPs;
  ROAMLENS_FIELDS(Schedule, IPs)
};

struct TUserLoginBlockAccountOnInvalidPass {
  bool Activate = false;
  int32_t Attempts = 0;
  ROAMLENS_FIELDS(Activate, Attempts)
};

struct TUserLoginOptions {
  TUserLoginBlockAccountOnInvalidPass BlockAccountOnInvalidPass;
  ROAMLENS_FIELDS(BlockAccountOnInvalidPass)
};

struct TUserLoginOTP {
  bool Active = false;
  std::string Key;
  ROAMLENS_FIELDS(Active, Key)
};

struct TDadosUsuarioOpcoes {
  bool NaoTrocarSenha = false;
  bool ContaBloqueada = false;
  bool ForceChangePassword = false;
  ROAMLENS_FIELDS(NaoTrocarSenha, ContaBloqueada, ForceChangePassword)
};

struct TDadosUsuarioExpiracao {
  bool Expira = false;
  TDateTime DataExpiracao;
  ROAMLENS_FIELDS(Expira, DataExpiracao)
};

struct TUserDataActiveDirectory {
  std::string Domain;
  ROAMLENS_FIELDS(Domain)
};

// The 46 right flags, in field order.
struct TDireitosUsuario {
  bool VideoExportacao = false;
  bool VideoMotionSearch = false;
  bool AudioOutputGroupsRegister = false;
  bool ScreenViewsUser = false;
  bool ScreenViewsPublic = false;
  bool CamerasConfig = false;
  bool CamerasStatus = false;
  bool LockPTZ = false;
  bool CreatePreset = false;
  bool CameraPrivacyMode = false;
  bool IODevicesRegistration = false;
  bool IODevicesStatus = false;
  bool AlertasContatosConfig = false;
  bool EventLogView = false;
  bool AlertasEventosManuais = false;
  bool AlarmsActivateOutput = false;
  bool VirtualMatrixUsage = false;
  bool VirtualMatrixJoin = false;
  bool ServidorConfig = false;
  bool MonitoramentoServidor = false;
  bool LogServidorVisualizacao = false;
  bool EstilosMosaicosConfig = false;
  bool UsuariosConfig = false;
  bool UsuariosAtividade = false;
  bool MapsConfig = false;
  bool GlobalEventsConfig = false;
  bool GlobalEventsTrigger = false;
  bool WebPagesConfig = false;
  bool ScheduledEventsConfig = false;
  bool ScheduledEventsStatus = false;
  bool AnalyticsConfigurationsConfig = false;
  bool AnalyticsConfigurationsStatus = false;
  bool AnalyticsReporting = false;
  bool LPRSettings = false;
  bool LPRConfigurationsStatus = false;
  bool LPRAllowRegistrationFromClient = false;
  bool LPRReporting = false;
  bool LPRModifyPlates = false;
  bool ReportAuthenticationVisualization = false;
  bool BookmarkRegistration = false;
  bool BookmarkView = false;
  bool BookmarkRemove = false;
  bool OperationalMapConfig = false;
  bool RecordingLockRegistration = false;
  bool RecordingLockRemove = false;
  bool RecordingLockView = false;

  ROAMLENS_FIELDS(VideoExportacao, VideoMotionSearch, AudioOutputGroupsRegister, ScreenViewsUser, ScreenViewsPublic,
                  CamerasConfig, CamerasStatus, LockPTZ, CreatePreset, CameraPrivacyMode, IODevicesRegistration,
                  IODevicesStatus, AlertasContatosConfig, EventLogView, AlertasEventosManuais, AlarmsActivateOutput,
                  VirtualMatrixUsage, VirtualMatrixJoin, ServidorConfig, MonitoramentoServidor, LogServidorVisualizacao,
                  EstilosMosaicosConfig, UsuariosConfig, UsuariosAtividade, MapsConfig, GlobalEventsConfig,
                  GlobalEventsTrigger, WebPagesConfig, ScheduledEventsConfig, ScheduledEventsStatus,
                  AnalyticsConfigurationsConfig, AnalyticsConfigurationsStatus, AnalyticsReporting, LPRSettings,
                  LPRConfigurationsStatus, LPRAllowRegistrationFromClient, LPRReporting, LPRModifyPlates,
                  ReportAuthenticationVisualization, BookmarkRegistration, BookmarkView, BookmarkRemove,
                  OperationalMapConfig, RecordingLockRegistration, RecordingLockRemove, RecordingLockView)
};

struct TUserClientFeatureInactivity {
  bool InactivityLogout = false;
  int32_t InactivityTime = 0;
  ROAMLENS_FIELDS(InactivityLogout, InactivityTime)
};

struct TUserClientFeatureLanguage {
  bool ForceLanguage = false;
  std::string LanguageID;
  ROAMLENS_FIELDS(ForceLanguage, LanguageID)
};

struct TUserClientFeatureSettings {
  bool CustomSettings = false;
  TBytes SettingsData;
  bool IgnoreGroups = false;
  ROAMLENS_FIELDS(CustomSettings, SettingsData, IgnoreGroups)
};

// The client features: one flag per TRecursoUsuario value, in the same order, then the settings.
struct TRecursosUsuario {
  bool GravacaoLocal = false;
  bool ScreenShot = false;
  bool ConfigDesabilitar = false;
  bool ForceFullScreen = false;
  bool ForceHideControls = false;
  bool DisableContextMenus = false;
  bool DisablePrintScreen = false;
  bool NaoFechar = false;
  bool NaoMinimizar = false;
  bool BloquearEstacao = false;
  TUserClientFeatureInactivity Inactivity;
  TUserClientFeatureLanguage Language;
  TUserClientFeatureSettings Settings;

  ROAMLENS_FIELDS(GravacaoLocal, ScreenShot, ConfigDesabilitar, ForceFullScreen, ForceHideControls, DisableContextMenus,
                  DisablePrintScreen, NaoFechar, NaoMinimizar, BloquearEstacao, Inactivity, Language, Settings)
};

struct TUserPolicyPTZ {
  int32_t LockPriority = 0;
  ROAMLENS_FIELDS(LockPriority)
};

struct TUserPolicyLiveView {
  bool LimitSimultaneousCameraView = false;
  int32_t SimultaneousCameras = 0;
  ROAMLENS_FIELDS(LimitSimultaneousCameraView, SimultaneousCameras)
};

struct TUserPolicyMediaPlayback {
  bool RestrictPlayback = false;
  int32_t RestrictMinutes = 0;
  ROAMLENS_FIELDS(RestrictPlayback, RestrictMinutes)
};

struct TUserPolicyMediaExporting {
  bool ForceEncryption = false;
  ROAMLENS_FIELDS(ForceEncryption)
};

struct TUserPolicyAccessLimit {
  bool LimitSimultaneousLogin = false;
  int32_t SimultaneousLogin = 0;
  ROAMLENS_FIELDS(LimitSimultaneousLogin, SimultaneousLogin)
};

struct TUserPolicies {
  bool IgnoreGroupPolicies = false;
  TUserPolicyPTZ PTZ;
  TUserPolicyLiveView LiveView;
  TUserPolicyMediaPlayback MediaPlayback;
  TUserPolicyMediaExporting MediaExporting;
  TUserPolicyAccessLimit AccessLimit;
  ROAMLENS_FIELDS(IgnoreGroupPolicies, PTZ, LiveView, MediaPlayback, MediaExporting, AccessLimit)
};

struct TUserOwnershipIdentificationWebCustomization {
  bool Customized = false;
  std::string Filename;
  std::string Company;
  ROAMLENS_FIELDS(Customized, Filename, Company)
};

struct TUserOwnershipIdentificationWatermarkText {
  std::string Text;
  TColor Color = 0;
  int32_t Size = 0;
  TUserOwnershipIdentificationWatermarkTextPosition Position =
      TUserOwnershipIdentificationWatermarkTextPosition::wpTopLeft;
  ROAMLENS_FIELDS(Text, Color, Size, Position)
};

struct TUserOwnershipIdentificationWatermark {
  bool UseWatermark = false;
  TUserOwnershipIdentificationWatermarkText Text;
  ROAMLENS_FIELDS(UseWatermark, Text)
};

struct TUserOwnershipIdentification {
  TUserOwnershipIdentificationWebCustomization WebCustomization;
  TUserOwnershipIdentificationWatermark Watermark;
  ROAMLENS_FIELDS(WebCustomization, Watermark)
};

// One user. Its block reads from any bytes (no field at its top level is required).
struct TDadosUsuario {
  std::string Usuario;
  std::string Senha;
  bool SalvarSenha = false;
  std::string Descricao;
  std::string Memo;
  TUserType UserType = TUserType::utTelvaris;
  TUserLoginRestrictions LoginRestrictions;
  TUserLoginOptions LoginOptions;
  TUserLoginOTP LoginOTP;
  TDadosUsuarioOpcoes ContaOpcoes;
  TDadosUsuarioExpiracao ContaExpiracao;
  TUserDataActiveDirectory ActiveDirectory;
  TDireitosUsuario Direitos;
  TRecursosUsuario Recursos;
  TUserPolicies Policies;
  TUserOwnershipIdentification OwnershipIdentification;
  TUserAuthenticationMethod AuthenticationMethod = TUserAuthenticationMethod::amUsername;
  TBytes Fingerprints;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);

  ROAMLENS_FIELDS(Usuario, Senha, SalvarSenha, Descricao, Memo, UserType, LoginRestrictions, LoginOptions, LoginOTP,
                  ContaOpcoes, ContaExpiracao, ActiveDirectory, Direitos, Recursos, Policies, OwnershipIdentification,
                  AuthenticationMethod, Fingerprints)
};

// One user group.
struct TUserGroupData {
  std::string Group;
  std::string Description;
  std::string Users;
  TUserLoginRestrictions LoginRestrictions;
  TDireitosUsuario Rights;
  TRecursosUsuario ClientFeatures;
  TUserPolicies Policies;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);

  ROAMLENS_FIELDS(Group, Description, Users, LoginRestrictions, Rights, ClientFeatures, Policies)
};

struct TUsersOptionsSecurity {
  bool EnforceStrongPasswords = false;
  bool ForceChangeWeakPassword = false;
  bool OTPCache = false;
  int32_t OTPCacheHours = 0;
  ROAMLENS_FIELDS(EnforceStrongPasswords, ForceChangeWeakPassword, OTPCache, OTPCacheHours)
};

struct TUsersOptionsLDAP {
  bool Synchronization = false;
  std::string Username;
  std::string Password;
  int32_t Interval = 0;
  ROAMLENS_FIELDS(Synchronization, Username, Password, Interval)
};

// The server-wide user options.
struct TUsersOptions {
  TUsersOptionsSecurity Security;
  TUsersOptionsLDAP LDAP;
  ROAMLENS_FIELDS(Security, LDAP)
};

// A user found in a directory domain.
struct TDomainUserData {
  std::string UserName;
  std::string FullName;
  std::string Description;
  ROAMLENS_FIELDS(UserName, FullName, Description)
};

class TUserDataList : public TSerializableSimpleDataList<TDadosUsuario> {};
class TUserGroupDataList : public TSerializableSimpleDataList<TUserGroupData> {};
// Unsorted unless switched; when sorted, by UserName ignoring case.
class TDomainUserDataList : public TSerializableSimpleDataList<TDomainUserData> {
protected:
  int Compare(const TDomainUserData& Left, const TDomainUserData& Right) const override;
};

// ---- Per-object rights ---------------------------------------------------------------------

// Kinds of per-object right. Ordinals from the wire are kept as the raw byte: newer servers add
// kinds, and a list must not fail on one it does not know.
ROAMLENS_ENUM(TUserRightType, urNone, urMaps, urGlobalEvents, urAnalyticsConfigurations, urLPRConfigurations,
              urLPRZones, urLPRZoneGroups, urCameraPlayback, urCameraLiveView, urCameraLiveAudioListen,
              urCameraLiveAudioSpeak, urCameraPTZ, urWebPages, urOperationalMaps)
// Grant or deny.
ROAMLENS_ENUM(TTipoAcaoUsers, tdConceder, tdNegar)

// The objects of one kind on which a right is held.
struct TSystemObjectRightsData {
  TUserRightType Right = TUserRightType::urNone;
  std::string ObjTUIDs;
  std::string ObjNames;
  friend bool operator==(const TSystemObjectRightsData&, const TSystemObjectRightsData&) = default;
};

// Travels only as the rights text.
struct TSystemObjectsRightsList {
  std::vector<TSystemObjectRightsData> Rights;
};

// The rights text: the packed elements "CO:" + count and, for each entry k from 1,
// "REC" + k + ":" + the packed items "RT:" + ordinal, "OD:" + identifiers, "ON:" + names. With
// Compress, CompressTextToBase64 of it.
std::string SystemObjectsRightsToText(const TSystemObjectsRightsList& List, bool Compress);
// Reads a rights text into List (inflated first with Decompress; a text that does not inflate reads
// as an empty list). The text is unpacked once; element and item names ignore letter case and the
// first of equal names wins. False when the count is negative, when it announces more entries than
// the text holds elements (List is then left empty, nothing sized from the count), or at the first
// entry that is missing or whose "RT" is no integer (later entries stay empty).
bool SystemObjectsRightsFromText(std::string_view Text, bool Decompress, TSystemObjectsRightsList& List);
// The count element of an uncompressed rights text; 0 when absent or no number.
int32_t SystemObjectsRightsCountFromText(std::string_view Text);
// Entry Position (from 1) of an uncompressed rights text; false, Entry unchanged, when its element
// is missing or empty or its "RT" is missing or no integer.
bool SystemObjectRightFromText(std::string_view Text, int32_t Position, TSystemObjectRightsData& Entry);

// A user's groups and per-object rights: String "User", "Groups" and "SystemObjectsRights" (the
// compressed rights text).
struct TExtendedUserInfo {
  std::string User;
  std::string Groups;
  TSystemObjectsRightsList SystemObjectsRights;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// A group's per-object rights: String "Group" and "SystemObjectsRights".
struct TExtendedUserGroupInfo {
  std::string Group;
  TSystemObjectsRightsList SystemObjectsRights;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// Sorted by User ignoring case.
class TExtendedUserInfoList : public TSerializableSimpleDataList<TExtendedUserInfo> {
public:
  TExtendedUserInfoList() : TSerializableSimpleDataList({TSimpleDataListOption::loSorted}) {}
  TBytes ItemToBytes(const TExtendedUserInfo& Item) const override { return Item.Serialize(); }
  bool BytesToItem(TExtendedUserInfo& Item, const TBytes& Data) const override { return Item.Deserialize(Data); }

protected:
  int Compare(const TExtendedUserInfo& Left, const TExtendedUserInfo& Right) const override;
};

// Sorted by Group ignoring case.
class TExtendedUserGroupInfoList : public TSerializableSimpleDataList<TExtendedUserGroupInfo> {
public:
  TExtendedUserGroupInfoList() : TSerializableSimpleDataList({TSimpleDataListOption::loSorted}) {}
  TBytes ItemToBytes(const TExtendedUserGroupInfo& Item) const override { return Item.Serialize(); }
  bool BytesToItem(TExtendedUserGroupInfo& Item, const TBytes& Data) const override { return Item.Deserialize(Data); }

protected:
  int Compare(const TExtendedUserGroupInfo& Left, const TExtendedUserGroupInfo& Right) const override;
};

// ---- Commands ------------------------------------------------------------------------------

ROAMLENS_ENUM(TUserChangePasswordReason, crWeakPassword, crForceChange)

class TCommCommandGetUserDataList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetUserDataList, TCommCommand)
};

// "Users": the list, compressed.
class TCommCommandUserDataList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandUserDataList)
  TUserDataList Users;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetUserExtendedInfo : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetUserExtendedInfo, TCommCommand, Users)
  std::string Users;
};

// "ExtendedInfo": the list, not compressed.
class TCommCommandUserExtendedInfo : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandUserExtendedInfo)
  TExtendedUserInfoList ExtendedInfo;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetUserGroupExtendedInfo : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetUserGroupExtendedInfo, TCommCommand, UserGroups)
  std::string UserGroups;
};

// "ExtendedInfo": the list, not compressed.
class TCommCommandUserGroupExtendedInfo : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandUserGroupExtendedInfo)
  TExtendedUserGroupInfoList ExtendedInfo;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetUserNames : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetUserNames, TCommCommand)
};

class TCommCommandUserNames : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandUserNames, TCommCommand, Users)
  std::string Users;
};

class TCommCommandGetUser : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetUser, TCommCommand, Name)
  std::string Name;
};

// Bytes "Data" then Integer "RegistrationError"; read "RegistrationError" (required) first.
class TCommCommandUser : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandUser)
  TDadosUsuario Data;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandUserErrorWeakPassword : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandUserErrorWeakPassword, TCommCommand, User)
  std::string User;
};

class TCommCommandUserRequestChangePassword : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandUserRequestChangePassword, TCommCommand, MasterID, Reason)
  std::string MasterID;
  TUserChangePasswordReason Reason = TUserChangePasswordReason::crWeakPassword;
};

class TCommCommandUserWeakPasswordNotification : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandUserWeakPasswordNotification, TCommCommand)
};

// "Users": the list, compressed.
class TCommCommandSetUsers : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandSetUsers)
  TUserDataList Users;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandBlockUser : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandBlockUser, TCommCommand, User)
  std::string User;
};

class TCommCommandUserPolicies : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandUserPolicies, TCommCommand, Data)
  TUserPolicies Data;
};

class TCommCommandUserWatermark : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandUserWatermark, TCommCommand, Data)
  TUserOwnershipIdentificationWatermark Data;
};

class TCommCommandGetUserGroupDataList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetUserGroupDataList, TCommCommand)
};

// "Groups": the list, compressed.
class TCommCommandUserGroupDataList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandUserGroupDataList)
  TUserGroupDataList Groups;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetUserGroupNames : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetUserGroupNames, TCommCommand)
};

class TCommCommandUserGroupNames : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandUserGroupNames, TCommCommand, UserGroups)
  std::string UserGroups;
};

class TCommCommandGetUserGroup : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetUserGroup, TCommCommand, Name)
  std::string Name;
};

// Bytes "Data" then Integer "RegistrationError"; read "RegistrationError" (required) first.
class TCommCommandUserGroup : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandUserGroup)
  TUserGroupData Data;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// "Groups": the list, compressed.
class TCommCommandSetUserGroups : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandSetUserGroups)
  TUserGroupDataList Groups;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandUserGroupsOK : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandUserGroupsOK, TCommCommand)
};

// The directory query; Password travels as the peer expects it, in the clear inside the frame.
class TCommCommandGetDomainUserDataList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetDomainUserDataList, TCommCommand, Domain, Username, Password, Filter)
  std::string Domain;
  std::string Username;
  std::string Password;
  std::string Filter;
};

// Integer "Error" (required on reading), then "List" compressed.
class TCommCommandDomainUserDataList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandDomainUserDataList)
  TActiveDirectoryError Error = TActiveDirectoryError::adOk;
  TDomainUserDataList List;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandGetUsersOptions : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandGetUsersOptions, TCommCommand)
};

class TCommCommandSetUsersOptions : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetUsersOptions, TCommCommand, Data)
  TUsersOptions Data;
};

// The class form of its base: "RegistrationError" as the member's name.
class TCommCommandSetUsersOptionsOK : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TCommCommandSetUsersOptionsOK, TCommCommandRegistrationResult)
};

class TCommCommandUsersOptions : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandUsersOptions, TCommCommand, Data)
  TUsersOptions Data;
};

// The module's command classes, in registration order.
using TUsersCommands = TCommandList<
    TCommCommandGetUserDataList,
    TCommCommandUserDataList,
    TCommCommandGetUserExtendedInfo,
    TCommCommandUserExtendedInfo,
    TCommCommandGetUserGroupExtendedInfo,
    TCommCommandUserGroupExtendedInfo,
    TCommCommandGetUserNames,
    TCommCommandUserNames,
    TCommCommandGetUser,
    TCommCommandUser,
    TCommCommandUserErrorWeakPassword,
    TCommCommandUserRequestChangePassword,
    TCommCommandUserWeakPasswordNotification,
    TCommCommandSetUsers,
    TCommCommandBlockUser,
    TCommCommandUserPolicies,
    TCommCommandUserWatermark,
    TCommCommandGetUserGroupDataList,
    TCommCommandUserGroupDataList,
    TCommCommandGetUserGroupNames,
    TCommCommandUserGroupNames,
    TCommCommandGetUserGroup,
    TCommCommandUserGroup,
    TCommCommandSetUserGroups,
    TCommCommandUserGroupsOK,
    TCommCommandGetDomainUserDataList,
    TCommCommandDomainUserDataList,
    TCommCommandGetUsersOptions,
    TCommCommandSetUsersOptions,
    TCommCommandSetUsersOptionsOK,
    TCommCommandUsersOptions>;

// Registers the 31 command classes above, in that order.
void RegisterUsersCommands();
// Puts RegisterUsersCommands on the command registration list.
void RegisterUsersLibraryStartup();

}  // namespace roamlens
