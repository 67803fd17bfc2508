#include "app/model/time_transform.h"

namespace zn::app {

using json = nlohmann::ordered_json;

json TimeTransform::to_json() const {
    json units = json::array({symbol, name, factor});
    return json{{"units", units}, {"vprop", vprop}, {"tdr", tdr}};
}

TimeTransform TimeTransform::from_json(const json& record) {
    TimeTransform t;
    const json& units = record.at("units");
    t.symbol = units.at(0).get<std::string>();
    t.name = units.at(1).get<std::string>();
    t.factor = units.at(2).get<double>();
    t.vprop = record.at("vprop").get<double>();
    t.tdr = record.at("tdr").get<bool>();
    return t;
}

}  // namespace zn::app
