#pragma once

#include "platform/foundation/Value.h"

#include <memory>

namespace kw {

// Where an entry is: latitude and longitude in degrees, 0 until set.
class GeoPoint {
public:
    float lat() const { return m_lat; }
    void setLat(float value) { m_lat = value; }
    float lng() const { return m_lng; }
    void setLng(float value) { m_lng = value; }

    Value encode() const;
    static std::shared_ptr<GeoPoint> decode(const Value& record);

private:
    float m_lat = 0;
    float m_lng = 0;
};

} // namespace kw
