/*
 * Hands ZorvekUtils the signing salt (configured or given) to make call signatures, and the
 * platform bundle identifier to make its digest.
 */
#include "recognition/HttpZorvekUtils.h"

#include "common/AppSettings.h"
#include "platform/foundation/Device.h"
#include "recognition/ZorvekUtils.h"

HttpZorvekUtils::HttpZorvekUtils() : salt_(AppSettings::value("keys.signing_salt")) {}

HttpZorvekUtils::HttpZorvekUtils(std::string salt) : salt_(std::move(salt)) {}

std::string HttpZorvekUtils::Gen_sig(std::string_view text) const { return ZorvekUtils::callSignature(salt_, text); }

std::string HttpZorvekUtils::bundleIdentifierDigest() const {
    return ZorvekUtils::bundleSignature(platform::Device::bundleIdentifier());
}
