#pragma once

namespace vexo {

// Installs the web-engine page behind chat diagrams (off the record, no network, no navigation).
void installChatDiagramWebPages();

} // namespace vexo
