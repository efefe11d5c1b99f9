// The site-shaped model files of the benchmarks, written as the inspector writes them.
#include "bench/ModelGenerator.h"

namespace quorvane::bench {

std::string FunctionACIModelFile(int groups, int changedEvery) {
  const int functions = groups * kFunctionsPerGroup;
  std::string file = R"({"format":"quorvane-model","version":1,"entities":[)";
  for (int g = 1; g <= groups; ++g) {
    file += g > 1 ? ",\"function-aci-group-" : "\"function-aci-group-";
    file += std::to_string(g) + "\"";
  }
  file += "],\"nodes\":[";
  for (int g = 1; g <= groups; ++g) {
    file += g > 1 ? "," : "";
    file += R"({"key":"function-aci-group-)";
    file += std::to_string(g) + R"(","kind":"function-aci-group","id":"Group )";
    file += std::to_string(g - 1) + R"(","description":"","cond_required":-1,"instances":[)";
    for (int i = 1; i <= kFunctionsPerGroup; ++i) {
      file += i > 1 ? ",\"function-aci-instance-" : "\"function-aci-instance-";
      file += std::to_string((g - 1) * kFunctionsPerGroup + i) + "\"";
    }
    file += "]}";
  }
  for (int n = 1; n <= functions; ++n) {
    file += R"(,{"key":"function-aci-instance-)";
    file += std::to_string(n) + R"(","kind":"function-aci-instance","id":"","description":"",)";
    file += R"("instance_of":"function-aci-)" + std::to_string(n) + "\"}";
  }
  for (int n = 1; n <= functions; ++n) {
    const std::string entity = "Entity" + std::to_string((n - 1) / kFunctionsPerGroup);
    const std::string function = "Function" + std::to_string((n - 1) % kFunctionsPerGroup);
    file += R"(,{"key":"function-aci-)";
    file += std::to_string(n) + R"(","kind":"function-aci","id":")" + entity + "::" + function;
    file += R"(","description":"","entity_name":")" + entity;
    file += R"(","function_name":")" + function;
    file += changedEvery > 0 && n % changedEvery == 0 ? R"(","access":1,"flags":)"
                                                      : R"(","access":2,"flags":)";
    file += R"({"is_global":-1,"is_object":-1,"is_query":-1,)"
            R"("is_expand":-1,"is_mask":-1,"cond_required":1,"user_function":0},)"
            R"("conditions":[],"items":[]})";
  }
  return file + "]}";
}

}  // namespace quorvane::bench
