#pragma once

// The harness's command line for one side of a BinkP session between two of our instances: the
// caller is 2:5020/1, the answerer 2:5020/2, each with its own out/in directories and log under dir.

#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> BinkpPairSideArgs(const std::filesystem::path& dir, const std::string& name,
                                                  bool caller, const std::string& key,
                                                  const std::string& timeout) {
    std::vector<std::string> args = {caller ? "--caller" : "--answerer",
                                     "--addr",
                                     caller ? "2:5020/1" : "2:5020/2",
                                     "--remote",
                                     caller ? "2:5020/2" : "2:5020/1",
                                     "--password",
                                     "secret",
                                     "--send",
                                     (dir / (name + "/out")).string(),
                                     "--recv",
                                     (dir / (name + "/in")).string(),
                                     "--log",
                                     (dir / (name + ".log")).string(),
                                     "--timeout",
                                     timeout};
    if (!key.empty()) args.insert(args.end(), {"--link-key", key});
    return args;
}
