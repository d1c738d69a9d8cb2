#pragma once

namespace vexo {

// Installs the web-engine page behind chat diagrams (off the record, no network, no navigation)
// for the module that calls it: each shared object holds its own factory.
void installChatDiagramWebPages();

} // namespace vexo
