#pragma once
// Registration results: the outcome of creating, changing, reading or deleting a configuration
// object, and the records of the object description and status lists that list commands carry.

#include <cstdint>
#include <string>

#include "UBaseTypes.h"
#include "UEnumNames.h"
#include "UFieldTable.h"
#include "USerializableLists.h"
#include "UTUID.h"

namespace roamlens {

// The result of an operation on a configuration object; its ordinal travels as an Integer.
ROAMLENS_PLAIN_ENUM(TRegistrationError, reNone, reObjectAlreadyExists, reObjectNotFound, reErrorReadingObjectData,
                    reErrorWritingObjectData, reErrorSendingObjectData, reErrorAddingObject, reErrorModifyingObject,
                    reErrorDeletingObject, reErrorSavingObject, reNoRights)

// The columns a client may show in an object list (they travel by name).
ROAMLENS_ENUM(TRegistrationExtendedColumnType,
    rcNone, rcTUID, rcName, rcDescription, rcModel, rcFirmware, rcChannel, rcAddress, rcPort, rcHTTPPort,
    rcTimeout, rcGroup, rcTransport, rcVisualizationTimeout, rcID, rcUsername, rcShortcut, rcLatitude,
    rcLongitude, rcRecordingPath, rcActivated, rcRecordingMediaPofile, rcLiveViewMediaProfile,
    rcMobileMediaProfile, rcRecordingType, rcRecordingDays, rcRecordingPreBuffer, rcRecordingPostBuffer,
    rcRecordingSnapshotBuffer, rcRecordingSelfHealing, rcRecordingMetadataActive,
    rcRecordingMetadataMetadataType, rcRecordingMetadataSourceObject, rcArchivingActive, rcArchivingPath,
    rcArchivingDays, rcArchivingSyncDays, rcEvent, rcEventType, rcEventName, rcEventDescription,
    rcEventCommunicationFailure, rcEventCommunicationRestored, rcEventRecordingError,
    rcEventRecordingRestored, rcEventMotionDetection, rcEventAudioHigh, rcEventAudioLow, rcEventActions,
    rcEventSuppressionTime, rcPrivacyMask, rcMotionDetectionType, rcMotionUseIFrameOnly,
    rcMotionCustomMediaProfile, rcMotionAutoDisableOnPTZ, rcMotionDetectionEndInterval,
    rcMotionDetectionSensitivity, rcRelay, rcAlarmInputCount, rcAlarmOutputCount, rcContactName, rcPhone,
    rcCompanyName, rcEmail, rcStartDate, rcSchedule, rcType, rcUserBlockOnInvalidAuthentication,
    rcUserBlocked, rcUserCanChangePassword, rcUserForceChangePassword, rcExpiration,
    rcUserAuthenticationMethod, rcUserOTPAuthentication, rcUserInactivityLogout, rcUserForceLanguage,
    rcUserPolicyPTZPriority, rcUserPolicyLimitSimultaneosCameraView, rcUserPolicyRestrictMediaPlayback,
    rcUserPolicyForceEncryptedExporting, rcUserPolicyUserAccessLimit, rcUserPolicyIgnoreGroupPolicy,
    rcUserDaysSinceLastLogin, rcCamera, rcProcessing, rcMediaProfile, rcProcessNetwork, rcUseSSL, rcEngine,
    rcActivationType, rcOwner, rcRemarks, rcSensorType, rcImageResize, rcImageCrop, rcRegionOfInterest,
    rcCharMask, rcCharMaskDiscard, rcCharMin, rcCharMax, rcTriggerUnrecognizedPlates,
    rcRetriggerSamePlateInterval, rcRetriggerSimilarPlateInterval, rcSimilarityRatio, rcGroupClosingTime,
    rcMaxGroupLifeTime, rcPlatePositionMarginVertical, rcPlatePositionMarginHorizontal, rcLastRecognizedPlate,
    rcURL, rcRadius, rcStatus, rcFPS, rcVideoCodec, rcResolution, rcWorking, rcActiveTime, rcInactiveTime,
    rcLostFrames, rcProcessedFrames, rcProcessedFramesByEngine, rcErrorFrames, rcBufferSize, rcCPUTime,
    rcServer, rcServerType, rcServerAddress, rcServerVersion, rcServerPort, rcServerPortSSL, rcAPIServerPort,
    rcAPIServerPortSSL, rcWebServerPort, rcWebServerPortSSL, rcRTSPServerPort, rcRTSPServerPortSSL,
    rcUDPPortPool, rcTCPPortPool, rcProcessingServerAddress, rcProcessingServerLostFrames,
    rcProcessingServerLostFramesServer, rcProcessingServerIgnoredFrames, rcProcessingServerProcessedFrames,
    rcProcessingServerErrorFrames, rcRecording, rcRecordedVideoFrames, rcRecordedAudioFrames, rcRecordedBytes,
    rcConfiguredToRecord, rcWrittingToDisk, rcDeviceEventStatus, rcSelfHealingEngineStatus,
    rcSelfHealingMergerStatus, rcRecordingDaysEstimated, rcRecordingLimit, rcUsedDiskSpace, rcRecordingBuffer,
    rcBitrate, rcRecordingBitrate, rcMemo, rcAlwaysShowMemo, rcOperationalMapIcon, rcMetadataOffset,
    rcTimestamp, rcObject, rcObjectName, rcObjectDescription, rcObjectType, rcPushNotificationDeviceID,
    rcAPIKey, rcSessions, rcSessionsInUse, rcReload, rcReloadType, rcHoldoffTime, rcObjectSync,
    rcLinkedObject, rcCPUAffinity)

ROAMLENS_ENUM(TRegistrationExtendedColumnValueType, evString, evInteger, evFloat)

// The value of an extra column.
struct TRegistrationExtendedColumnValue {
  TRegistrationExtendedColumnValueType ValueType = TRegistrationExtendedColumnValueType::evString;
  std::string Str;
  int64_t Int64 = 0;
  double Float = 0;
  ROAMLENS_FIELDS(ValueType, Str, Int64, Float)
};

// An extra column of an object list.
struct TRegistrationExtendedColumn {
  TRegistrationExtendedColumnType ColumnType = TRegistrationExtendedColumnType::rcNone;
  TRegistrationExtendedColumnValue Value;
  bool AutoShow = false;
  bool CanBeHidden = false;
  int32_t Width = 0;
  ROAMLENS_FIELDS(ColumnType, Value, AutoShow, CanBeHidden, Width)
};

// The extra columns of an object list.
class TRegistrationExtendedColumns : public TSerializableSimpleDataList<TRegistrationExtendedColumn> {};

// One object of a description list: identifier, name, description and its extra columns (a
// serialized TRegistrationExtendedColumns, or empty).
struct TSerializableObjectDescriptionListRecord {
  TTUID TUID;
  std::string Name;
  std::string Description;
  TBytes ExtendedColumns;
  ROAMLENS_FIELDS(TUID, Name, Description, ExtendedColumns)

  // Sets the four fields and returns a copy of the record.
  TSerializableObjectDescriptionListRecord SetData(const TTUID& ATUID, std::string AName, std::string ADescription,
                                                   TBytes AExtendedColumns) {
    TUID = ATUID;
    Name = std::move(AName);
    Description = std::move(ADescription);
    ExtendedColumns = std::move(AExtendedColumns);
    return *this;
  }
};

// One object of a status list.
struct TSerializableObjectStatusListRecord {
  std::string Name;
  std::string Description;
  std::string Address;
  std::string Status;
  ROAMLENS_FIELDS(Name, Description, Address, Status)
};

// The objects of a list command: identifier, name, description, extra columns.
class TSerializableObjectDescriptionList
    : public TSerializableSimpleDataList<TSerializableObjectDescriptionListRecord> {};

// The objects of a status command: name, description, address, status.
class TSerializableObjectStatusList : public TSerializableSimpleDataList<TSerializableObjectStatusListRecord> {};

}  // namespace roamlens
