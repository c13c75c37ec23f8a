/*
 * Writes a point as a "GeoPoint" record with numeric lat and lng, and reads one back, giving
 * nothing for a record of another kind.
 */
#include "feed/model/GeoPoint.h"

#include "feed/model/RecordCoding.h"

namespace kw {

Value GeoPoint::encode() const
{
    Dictionary record = recordCoding::begin("GeoPoint");
    record.set("lat", Value(m_lat));
    record.set("lng", Value(m_lng));
    return Value(std::move(record));
}

std::shared_ptr<GeoPoint> GeoPoint::decode(const Value& record)
{
    if (!recordCoding::isRecord(record, "GeoPoint"))
        return nullptr;
    auto point = std::make_shared<GeoPoint>();
    // A missing or non-numeric coordinate reads as 0; numbers are narrowed to float.
    point->setLat(static_cast<float>(record["lat"].asNumber().value_or(0)));
    point->setLng(static_cast<float>(record["lng"].asNumber().value_or(0)));
    return point;
}

} // namespace kw
