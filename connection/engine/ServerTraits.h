#pragma once

namespace quindo::engine {

// What a session has learned about its server, so that it asks no question
// twice and sends nothing the server refused. Forgotten with the session.
struct ServerTraits {
    // EPSV was refused, or its 229 could not be read: PASV for the rest of the session.
    bool epsvRefused = false;
    // EPSV is listed by FEAT or has given a port: the data command may then go out right behind it.
    bool epsvWorks = false;
    // A passive data connection has been made: a failing one is then the
    // server's trouble of the moment, not a firewall in front of it.
    bool passiveWorks = false;
    // Passive mode cannot work (EPSV and PASV refused, or the first passive
    // port refused or never answered): active mode for the rest of the session.
    bool activeNeeded = false;
    // EPRT was refused: PORT for the rest of the session.
    bool eprtRefused = false;
    // The data command goes out while the data connection's connect is still
    // under way; a connect that then fails turns it off for the session.
    bool earlyDataCommand = true;
    // FEAT lists MDTM: a binary download notes the file's time, so that a resume can tell a replaced file.
    bool mdtmOffered = false;
    // RETR's 150 reply has carried the file's size: SIZE is then not asked.
    bool sizeIn150 = false;
    // Uploads go straight to the final name: the server refused STOR under a
    // temporary name (upload-only folders) or the rename after it.
    bool uploadInPlace = false;
    // SITE CHMOD is not implemented (500, 502, 504): not tried again.
    bool chmodRefused = false;
    // SIZE is not implemented: an upload is then judged by its final reply alone.
    bool sizeRefused = false;
    // REST before STOR is refused: a broken upload goes on with APPE.
    bool restForStorRefused = false;
    // The type the server is in; 0 unknown (RFC 959's default is ASCII, but it is always set before a transfer).
    char type = 0;
};

}  // namespace quindo::engine
