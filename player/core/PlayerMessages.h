// The player's message table: the ids 2000 to 3805 of the player's errors,
// with the texts "%1".."%8" stand in for, in English (the one language).
#pragma once

#include <cstdint>
#include <string>

#include "vm/core/ErrorMessages.h"

namespace tuvo {

struct PlayerMessage {
    int32_t id;
    const char* text;
};

constexpr int32_t kPlayerMessageIdCount = 539;
extern const int32_t kPlayerMessageIds[kPlayerMessageIdCount];
extern const PlayerMessage kPlayerMessages[];
extern const int32_t kPlayerMessageCount;

bool isPlayerMessageId(int32_t id);
// A message with "%1".."%8" replaced by the arguments (nothing for a null
// or missing one); "%" and any other character are both dropped; a "%" at
// the very end stays.
std::string substituteMessageArguments(const char* text, const char* const* args, int32_t count);
// The text of an id, or null.
const char* playerMessageText(int32_t id);
// "Error #ID: text" with the argument in place of "%1" (the id alone where
// the table has no text): what a shell reports of a failed content,
// whether or not a debugger shows scripts the texts.
std::string playerErrorReport(int32_t id, const char* argument);

// Ids the player core raises, by name (2005, 2007 and 2008, which the VM
// raises too, are named in the VM's list: kErrorIncorrectType,
// kErrorNullParameter, kErrorNotAcceptedValue).
enum PlayerErrorId : int32_t {
    kErrorNoSecurityContext = 2000,
    kErrorTooFewArguments = 2001,
    kErrorStyleSheetField = 2009,
    kErrorAuthoringOnly = 2013,
    kErrorMustInheritDisplayObject = 2022,
    kErrorMustInheritSprite = 2023,
    kErrorNegativeParameter = 2027,
    kErrorFilterRefused = 2077,
    kErrorLocalCannotAccessInternet = 2028,
    kErrorSandboxNeedsPolicyFlag = 2122,
    kErrorSandboxNoPolicyGrant = 2123,
    kErrorInvalidSwf = 2136,
    kErrorNetworkingNotAllowed = 2146,
    kErrorForbiddenProtocol = 2147,
    kErrorLocalResourceAccess = 2148,
    kErrorPortNotAllowed = 2156,
    kErrorTextLineInvalid = 2160,
    kErrorTextLayoutFailed = 2161,
    kErrorBrowserScripting = 2169,
    kErrorNullElementFormat = 2175,
    kErrorTextLineUnsupported = 2181,
    kErrorElementFormatLocked = 2184,
    kErrorFontDescriptionLocked = 2185,
    kErrorUnpairedSurrogate = 2192,
    kErrorNeedsUserInteraction = 2176,
    kErrorMatrixNotInvertible = 2188,
    kErrorMatrix3DShared = 2189,
    kErrorAllowDomainStrings = 2052,
    kErrorExactSettingsLocked = 2054,
    kErrorLegacyLoadingSetting = 2110,
    kErrorApplicationSandboxFeature = 3207,
    kErrorDefinitionNotFound = 2131,
    kErrorSandboxViolation = 2193,
    kErrorProtectedContent = 3345,
    kErrorOperationFailed = 3699,
    kErrorFsCommandRefused = 2149,
    // The system and desktop classes.
    kErrorSystemExitUnavailable = 2018,
    kErrorStageMemberNotImplemented = 2071,
    kErrorClosedWindow = 3200,
    kErrorApplicationSandboxOnly = 3205,
    kErrorNotInFullScreen = 3707,
    kErrorNotInThisContext = 3731,
    // Local storage.
    kErrorFeatureUnavailable = 2014,
    kErrorCannotCreateSharedObject = 2134,
    kErrorSharedObjectInvalid = 2159,
    kErrorNotAFileReference = 3113,
    kErrorInvalidOpenMode = 3114,
    kErrorInvalidPageSize = 3139,
};

template <>
inline constexpr bool kIsErrorIdList<PlayerErrorId> = true;

}  // namespace tuvo
