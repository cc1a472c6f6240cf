/*
 * Copies a node in depth: plain fields are assigned, while the owned ways and external-poll data
 * are duplicated, and an absent one stays null in the copy.
 */
#include "core/ftn/AdvNode.h"

std::unique_ptr<TAdvCpObject> TAdvNode::Copy() const {
    return CopyNode();
}

std::unique_ptr<TAdvNode> TAdvNode::CopyNode() const {
    auto copy = std::make_unique<TAdvNode>();
    copy->Kind = Kind;
    copy->Speed = Speed;
    copy->Name = Name;
    copy->Sysop = Sysop;
    copy->Location = Location;
    copy->Addr = Addr;
    if (DialupWays) copy->DialupWays = DialupWays->CopyColl();
    if (IpWays) copy->IpWays = IpWays->CopyColl();
    if (ExtData) copy->ExtData = CopyOf(*ExtData);
    return copy;
}
