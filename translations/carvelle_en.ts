<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ErrorText</name>
    <message>
        <source>文件或文件夹不存在</source>
        <translation>File or folder not found</translation>
    </message>
    <message>
        <source>没有访问权限</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>Not enough disk space</translation>
    </message>
    <message>
        <source>文件正被其他程序使用</source>
        <translation>The file is in use by another program</translation>
    </message>
    <message>
        <source>文档已加密，需要密码</source>
        <translation>The document is encrypted and needs a password</translation>
    </message>
    <message>
        <source>密码错误，无法打开文档</source>
        <translation>Wrong password: the document cannot be opened</translation>
    </message>
    <message>
        <source>没有可导出的区域</source>
        <translation>No regions to export</translation>
    </message>
    <message>
        <source>不是 PDF 文件</source>
        <translation>Not a PDF file</translation>
    </message>
    <message>
        <source>文件已损坏</source>
        <translation>The file is damaged</translation>
    </message>
    <message>
        <source>文档没有页面</source>
        <translation>The document has no pages</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <extracomment>A failure&apos;s short reason, then the library&apos;s own text in parentheses.</extracomment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>小册子顺序只适用于一条竖线切成左右两半的布局</source>
        <translation>Booklet order needs a layout of one vertical cut into two halves</translation>
    </message>
    <message>
        <source>小册子顺序需要半页总数为 4 的倍数</source>
        <translation>Booklet order needs a number of halves that is a multiple of 4</translation>
    </message>
</context>
<context>
    <name>carvelle::BatchBuilder</name>
    <message>
        <source>第 %1 页</source>
        <translation>Page %1</translation>
    </message>
</context>
<context>
    <name>carvelle::ControlPanel</name>
    <message>
        <source>⌗ 自动检测分割线</source>
        <translation>⌗ Detect cut lines</translation>
    </message>
    <message>
        <source>⌗ 正在检测…</source>
        <translation>⌗ Detecting…</translation>
    </message>
    <message>
        <source>属性设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>分割模式</source>
        <translation>Split mode</translation>
    </message>
    <message>
        <source>启用网格模式</source>
        <translation>Grid mode</translation>
    </message>
    <message>
        <source>☰ 横向分割</source>
        <translation>☰ Rows</translation>
    </message>
    <message>
        <source>⫴ 纵向分割</source>
        <translation>⫴ Columns</translation>
    </message>
    <message>
        <source>+ 添加分割线</source>
        <translation>+ Add cut line</translation>
    </message>
    <message>
        <source>- 清除所有线</source>
        <translation>- Clear all lines</translation>
    </message>
    <message>
        <source>高级选项</source>
        <translation>Advanced options</translation>
    </message>
    <message>
        <source>自适应横竖版</source>
        <translation>Follow orientation</translation>
    </message>
    <message>
        <source>强制页面拉伸</source>
        <translation>Stretch to page</translation>
    </message>
    <message>
        <source>智能过滤切片</source>
        <translation>Skip thin slices</translation>
    </message>
    <message>
        <source>导出所有页面</source>
        <translation>Export all pages</translation>
    </message>
    <message>
        <source>清除区域外内容</source>
        <translation>Strip outside</translation>
    </message>
    <message>
        <source>◎ 预览分割结果</source>
        <translation>◎ Preview split result</translation>
    </message>
    <message>
        <source>➤ 导出PDF</source>
        <translation>➤ Export PDF</translation>
    </message>
    <message>
        <source>预览分割结果 (%1)</source>
        <translation>Preview split result (%1)</translation>
    </message>
    <message>
        <source>导出PDF (%1)</source>
        <translation>Export PDF (%1)</translation>
    </message>
    <message>
        <source>输出设置</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>原始尺寸</source>
        <translation>Source size</translation>
    </message>
    <message>
        <source>从左到右</source>
        <translation>Left to right</translation>
    </message>
    <message>
        <source>从右到左</source>
        <translation>Right to left</translation>
    </message>
    <message>
        <source>小册子</source>
        <translation>Booklet</translation>
    </message>
    <message>
        <source>纸张</source>
        <translation>Paper</translation>
    </message>
    <message>
        <source>边距</source>
        <translation>Margin</translation>
    </message>
    <message>
        <source>顺序</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>尺寸</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>重叠</source>
        <translation>Overlap</translation>
    </message>
    <message>
        <source>裁掉空白边</source>
        <translation>Trim margins</translation>
    </message>
</context>
<context>
    <name>carvelle::DocumentOpener</name>
    <message>
        <source>密码错误，请重新输入。</source>
        <translation>Wrong password. Please try again.</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法打开PDF: </source>
        <translation>Cannot open the PDF: </translation>
    </message>
</context>
<context>
    <name>carvelle::ExportController</name>
    <message>
        <source>保存分割后的PDF</source>
        <translation>Save Split PDF</translation>
    </message>
    <message>
        <source>文件冲突</source>
        <translation>File Conflict</translation>
    </message>
    <message>
        <source>无法直接覆盖当前正在打开的文件。
请选择不同的文件名或保存路径。</source>
        <translation>The file that is open cannot be overwritten.
Please choose another file name or folder.</translation>
    </message>
</context>
<context>
    <name>carvelle::ExportJob</name>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
    <message numerus="yes">
        <source>正在处理: 第 %1 页 (已生成 %n 个切片)</source>
        <translation>
            <numerusform>Processing page %1 (%n slice so far)</numerusform>
            <numerusform>Processing page %1 (%n slices so far)</numerusform>
        </translation>
    </message>
    <message>
        <source>导出失败: </source>
        <translation>Export failed: </translation>
    </message>
    <message>
        <source>第 %1 页的区域未能清除区域外内容，已按原样导出: %2</source>
        <translation>Page %1: a region could not be cut clean and was exported as it is: %2</translation>
    </message>
    <message>
        <source>第 %1 页无法读取，已跳过: %2</source>
        <translation>Page %1 could not be read and was skipped: %2</translation>
    </message>
</context>
<context>
    <name>carvelle::ExportProgressDialog</name>
    <message>
        <source>正在处理页面，请稍候...</source>
        <translation>Processing pages, please wait...</translation>
    </message>
    <message>
        <source>准备开始...</source>
        <translation>Getting ready...</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>正在写入磁盘...</source>
        <translation>Writing to disk...</translation>
    </message>
    <message>
        <source>导出完成！</source>
        <translation>Export finished!</translation>
    </message>
    <message>
        <source>导出过程中发生错误</source>
        <translation>An error occurred during the export</translation>
    </message>
    <message>
        <source>错误信息: </source>
        <translation>Error: </translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>正在导出...</source>
        <translation>Exporting...</translation>
    </message>
    <message numerus="yes">
        <source>成功保存到文件。
共生成 %n 个页面。</source>
        <translation>
            <numerusform>Saved to the file.
%n page written.</numerusform>
            <numerusform>Saved to the file.
%n pages written.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>
其中 %n 个区域无法导出，对应页面为空白</source>
        <translation>
            <numerusform>
%n region could not be exported; its page is blank.</numerusform>
            <numerusform>
%n regions could not be exported; their pages are blank.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>第 %1 页无法读取，已跳过</source>
        <translation>
            <numerusform>Page %1 could not be read and was skipped</numerusform>
            <numerusform>Pages %1 could not be read and were skipped</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>第 %1 等 %n 页无法读取，已跳过</source>
        <translation>
            <numerusform>Page %1 and others, %n in all, could not be read and were skipped</numerusform>
            <numerusform>Pages %1 and others, %n in all, could not be read and were skipped</numerusform>
        </translation>
    </message>
    <message>
        <source>%1、%2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>打开所在文件夹</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>文件: %1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>无法打开</source>
        <translation>Cannot Open</translation>
    </message>
    <message>
        <source>没有程序能打开“%1”。</source>
        <translation>No program could open “%1”.</translation>
    </message>
    <message numerus="yes">
        <source>
%n 个区域过细或没有内容，已略过</source>
        <translation>
            <numerusform>
%n region was too thin or had no content and was left out</numerusform>
            <numerusform>
%n regions were too thin or had no content and were left out</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>carvelle::HelpDialog</name>
    <message>
        <source>画布交互</source>
        <translation>On the page</translation>
    </message>
    <message>
        <source>• 添加/删除：右键点击画布，可添加或删除分割线。</source>
        <translation>• Add/delete: right-click the page to add or delete a cut line.</translation>
    </message>
    <message>
        <source>• 调整位置：左键按住红色分割线拖动。</source>
        <translation>• Move: drag a red cut line with the left button.</translation>
    </message>
    <message>
        <source>• 视图缩放：滚动鼠标滚轮。</source>
        <translation>• Zoom: turn the mouse wheel.</translation>
    </message>
    <message>
        <source>• 视图平移：按住鼠标中键 (或 Shift+左键) 拖拽。</source>
        <translation>• Pan: drag with the middle button (or Shift+left button).</translation>
    </message>
    <message>
        <source>分割模式</source>
        <translation>Split modes</translation>
    </message>
    <message>
        <source>• 单向模式：默认模式，仅支持横向或纵向一种分割。</source>
        <translation>• Single direction: the default, horizontal or vertical lines only.</translation>
    </message>
    <message>
        <source>• 网格模式：勾选开启，允许同时存在横竖分割线。</source>
        <translation>• Grid mode: switch it on for horizontal and vertical lines at once.</translation>
    </message>
    <message>
        <source>编辑技巧</source>
        <translation>Editing tips</translation>
    </message>
    <message>
        <source>• 颜色区分：🔴亮红(可编辑)分割线 / ⭕暗红(已锁定)分割线。</source>
        <translation>• Colours: 🔴bright red (editable) lines / ⭕dark red (locked) lines.</translation>
    </message>
    <message>
        <source>• 切换方向：点击“☰ 横向分割”或“⫴ 纵向分割”按钮切换编辑对象。</source>
        <translation>• Direction: click “☰ Rows” or “⫴ Columns” to pick the lines to edit.</translation>
    </message>
    <message>
        <source>导出说明</source>
        <translation>Exporting</translation>
    </message>
    <message>
        <source>• 序号预览：画布上的数字 ①②③ 代表导出后的页面顺序。</source>
        <translation>• Order: the numbers ①②③ on the page give the order of the new pages.</translation>
    </message>
    <message>
        <source>• 智能过滤：建议开启“智能过滤切片”，自动忽略过细区域。</source>
        <translation>• Filter: keep “Skip thin slices” on to leave out very thin regions.</translation>
    </message>
    <message>
        <source>• 纸张规格：导出的PDF固定为A4大小。</source>
        <translation>• Paper: the exported PDF is always A4.</translation>
    </message>
    <message>
        <source>操作指南</source>
        <translation>User Guide</translation>
    </message>
    <message>
        <source>Carvelle 操作指南</source>
        <translation>Carvelle User Guide</translation>
    </message>
    <message>
        <source>我已了解</source>
        <translation>Got it</translation>
    </message>
    <message>
        <source>更多功能</source>
        <translation>More</translation>
    </message>
    <message>
        <source>• 撤销/重做：Ctrl+Z 撤销，Ctrl+Y 或 Ctrl+Shift+Z 重做。</source>
        <translation>• Undo: Ctrl+Z; redo: Ctrl+Y or Ctrl+Shift+Z.</translation>
    </message>
    <message>
        <source>• 快捷键：Ctrl+O 打开，Ctrl+R 预览，Ctrl+E 导出，F1 帮助。</source>
        <translation>• Keys: Ctrl+O open, Ctrl+R preview, Ctrl+E export, F1 help.</translation>
    </message>
    <message>
        <source>• 翻页与缩放：←/→、PageUp/PageDown；Ctrl+加号/减号/0。</source>
        <translation>• Pages and zoom: ←/→, PageUp/PageDown; Ctrl+plus/minus/0.</translation>
    </message>
    <message>
        <source>• 自动检测：“⌗ 自动检测分割线”把线放到页面的间隙。</source>
        <translation>• Detect: “⌗ Detect cut lines” puts lines in the page’s gutters.</translation>
    </message>
    <message>
        <source>• 打开：拖入窗口、命令行或“文件 → 最近打开”；加密文件需输入密码。</source>
        <translation>• Open: drop a PDF, name it on the command line, or use
  “File → Recent Files”; an encrypted PDF asks for its password.</translation>
    </message>
    <message>
        <source>• 导出选项：自适应横竖版、强制页面拉伸、导出所有页面。</source>
        <translation>• Export options: follow orientation, stretch, all pages.</translation>
    </message>
    <message>
        <source>• 清除区域外内容：删除区域外的文字和图像，不只是隐藏。</source>
        <translation>• Strip outside: removes text and images outside each region.</translation>
    </message>
    <message>
        <source>• 语言：在“语言”菜单中切换，下次启动时生效。</source>
        <translation>• Language: the “Language” menu, from the next start.</translation>
    </message>
    <message>
        <source>• 吸附：拖动的线在 8 像素内吸附到间隙，按住 Ctrl 或 Alt 拖动不吸附；
  “视图 → 吸附到间隙”可关闭吸附。</source>
        <translation>• Snap: a dragged line snaps to a gutter within 8 px;
  Ctrl or Alt drags freely; “View → Snap to Gaps” turns it off.</translation>
    </message>
    <message>
        <source>• 精确调整：双击线的百分比可输入数值（回车确定，Esc 取消）；
  单击选中一条线后，方向键每次移动 0.1%，按住 Shift 移动 1%。</source>
        <translation>• Precise: double-click a line&apos;s % to type it (Enter / Esc);
  the arrows move a clicked line by 0.1%, with Shift by 1%.</translation>
    </message>
    <message>
        <source>• 跳转页面：在页面列表下方输入页码后按回车（Ctrl+G 到该输入框）；
  信息栏右侧显示缩放比例。</source>
        <translation>• Go to page: its number under the page list, then Enter
  (Ctrl+G goes there); the zoom is shown beside the info bar.</translation>
    </message>
</context>
<context>
    <name>carvelle::LargePreviewView</name>
    <message>
        <source>大图预览</source>
        <translation>Enlarged View</translation>
    </message>
    <message>
        <source>向左旋转</source>
        <translation>Rotate left</translation>
    </message>
    <message>
        <source>向右旋转</source>
        <translation>Rotate right</translation>
    </message>
    <message>
        <source>大图渲染失败: %1</source>
        <translation>Could not draw the enlarged view: %1</translation>
    </message>
</context>
<context>
    <name>carvelle::MainWindow</name>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>语言将在重启 Carvelle 后生效。</source>
        <translation>The language will change when Carvelle is restarted.</translation>
    </message>
    <message>
        <source>Carvelle - 页面分割工具</source>
        <translation>Carvelle - Page Splitter</translation>
    </message>
    <message>
        <source>图标加载失败: %1</source>
        <translation>Could not load the icon: %1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>一次只能打开一个 PDF 文件</source>
        <translation>Only one PDF file can be opened at a time</translation>
    </message>
</context>
<context>
    <name>carvelle::MenuBar</name>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>打开 PDF</source>
        <translation>Open PDF</translation>
    </message>
    <message>
        <source>最近打开</source>
        <translation>Recent Files</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>编辑(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>重做</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>视图(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>适应窗口</source>
        <translation>Fit to Window</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Previous Page</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next Page</translation>
    </message>
    <message>
        <source>第一页</source>
        <translation>First Page</translation>
    </message>
    <message>
        <source>最后一页</source>
        <translation>Last Page</translation>
    </message>
    <message>
        <source>主题(&amp;T)</source>
        <translation>&amp;Theme</translation>
    </message>
    <message>
        <source>语言(&amp;L)</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>操作说明</source>
        <translation>User Guide</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>撤销 %1</source>
        <translation>Undo %1</translation>
    </message>
    <message>
        <source>重做 %1</source>
        <translation>Redo %1</translation>
    </message>
    <message>
        <source>吸附到间隙</source>
        <translation>Snap to Gaps</translation>
    </message>
</context>
<context>
    <name>carvelle::PageArea</name>
    <message>
        <source>上一页 (PageUp)</source>
        <translation>Previous page (PageUp)</translation>
    </message>
    <message>
        <source>下一页 (PageDown)</source>
        <translation>Next page (PageDown)</translation>
    </message>
    <message>
        <source>当前文件: </source>
        <translation>File: </translation>
    </message>
    <message>
        <source>  |  第 %1 / %2 页</source>
        <translation>  |  Page %1 / %2</translation>
    </message>
    <message>
        <source>缩放比例 (Ctrl+0 适应窗口)</source>
        <translation>Zoom (Ctrl+0 fits the window)</translation>
    </message>
</context>
<context>
    <name>carvelle::PageList</name>
    <message>
        <source> 页面列表</source>
        <translation> Pages</translation>
    </message>
    <message>
        <source>第 </source>
        <translation>Page </translation>
    </message>
    <message>
        <source> 页</source>
        <translation> </translation>
    </message>
    <message>
        <source>跳转到页</source>
        <translation>Go to page</translation>
    </message>
    <message>
        <source>输入页码后按回车跳转 (Ctrl+G)</source>
        <translation>Type a page number and press Enter (Ctrl+G)</translation>
    </message>
</context>
<context>
    <name>carvelle::PageListModel</name>
    <message>
        <source>第 %1 页</source>
        <translation>Page %1</translation>
    </message>
</context>
<context>
    <name>carvelle::PagePicture</name>
    <message>
        <source>页面的裁剪框没有面积 (%1 × %2 pt)</source>
        <translation>The page’s crop box has no area (%1 × %2 pt)</translation>
    </message>
    <message>
        <source>渲染结果为空</source>
        <translation>Rendering gave an empty picture</translation>
    </message>
</context>
<context>
    <name>carvelle::PageView</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法加载页面: </source>
        <translation>Cannot load the page: </translation>
    </message>
    <message>
        <source>预览错误</source>
        <translation>Preview Error</translation>
    </message>
    <message>
        <source>无法生成页面预览: </source>
        <translation>Cannot draw the page: </translation>
    </message>
    <message>
        <source>点击文件菜单打开 PDF</source>
        <translation>Open a PDF from the File menu</translation>
    </message>
    <message>
        <source>删除此分割线</source>
        <translation>Delete this cut line</translation>
    </message>
    <message>
        <source>在此处添加分割线</source>
        <translation>Add a cut line here</translation>
    </message>
    <message>
        <source>平均分割页面</source>
        <translation>Split page equally</translation>
    </message>
    <message>
        <source>%1 等分</source>
        <translation>%1 equal parts</translation>
    </message>
    <message>
        <source>输入分割线位置 (0.1 - 99.9%)，回车确定，Esc 取消</source>
        <translation>Type the line&apos;s position (0.1 - 99.9%), Enter applies, Esc cancels</translation>
    </message>
</context>
<context>
    <name>carvelle::PaginationBar</name>
    <message>
        <source>&lt; 上一页</source>
        <translation>&lt; Previous</translation>
    </message>
    <message>
        <source>初始化...</source>
        <translation>Starting...</translation>
    </message>
    <message>
        <source>下一页 &gt;</source>
        <translation>Next &gt;</translation>
    </message>
    <message>
        <source>跳转到</source>
        <translation>Go to</translation>
    </message>
    <message>
        <source>第 </source>
        <translation>Batch </translation>
    </message>
    <message>
        <source> 批</source>
        <translation> </translation>
    </message>
    <message>
        <source>输入批次后按回车；PageUp / PageDown / Home / End 翻批</source>
        <translation>Type a batch number and press Enter; PageUp / PageDown / Home / End change the batch</translation>
    </message>
</context>
<context>
    <name>carvelle::PasswordDialog</name>
    <message>
        <source>需要密码</source>
        <translation>Password Required</translation>
    </message>
    <message>
        <source>文档“%1”已加密，请输入密码：</source>
        <translation>The document “%1” is encrypted. Enter its password:</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>carvelle::PreviewDialog</name>
    <message>
        <source>预览窗口构建失败: %1</source>
        <translation>Could not build the preview window: %1</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>请先添加分割线</source>
        <translation>Add cut lines first.</translation>
    </message>
    <message>
        <source>全部分割预览</source>
        <translation>Preview of All Pages</translation>
    </message>
    <message>
        <source>单页预览</source>
        <translation>Preview of One Page</translation>
    </message>
    <message>
        <source>当前显示页面: %1 - %2 (共 %3 页)</source>
        <translation>Showing pages %1 - %2 (of %3)</translation>
    </message>
    <message>
        <source>当前单页预览: 第 %1 页</source>
        <translation>Single page preview: page %1</translation>
    </message>
    <message>
        <source>批量选择</source>
        <translation>Select in Bulk</translation>
    </message>
    <message>
        <source>显示的区域全部导出</source>
        <translation>Export All Regions Shown</translation>
    </message>
    <message>
        <source>显示的区域全部不导出</source>
        <translation>Export None of the Regions Shown</translation>
    </message>
    <message>
        <source>每一页的区域 %1</source>
        <translation>Region %1 on Every Page</translation>
    </message>
    <message>
        <source>全部导出</source>
        <translation>Export on Every Page</translation>
    </message>
    <message>
        <source>全部不导出</source>
        <translation>Export on No Page</translation>
    </message>
</context>
<context>
    <name>carvelle::RegionCard</name>
    <message>
        <source>区域 %1</source>
        <translation>Region %1</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>等待加载...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>无法读取此页</source>
        <translation>This page cannot be read</translation>
    </message>
    <message>
        <source>已过滤</source>
        <translation>Filtered</translation>
    </message>
    <message>
        <source>宽高比超出范围，已过滤</source>
        <translation>Aspect ratio out of range: filtered out</translation>
    </message>
    <message>
        <source>区域过小</source>
        <translation>Region too small</translation>
    </message>
</context>
<context>
    <name>carvelle::StandardDialogs</name>
    <message>
        <source>文件“%1”已存在。
要替换它吗？</source>
        <translation>The file “%1” already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <source>确认另存为</source>
        <translation>Confirm Save As</translation>
    </message>
</context>
<context>
    <name>carvelle::WorkspaceView</name>
    <message>
        <source>未检测到明显的分隔区域</source>
        <translation>No clear gutters found</translation>
    </message>
    <message>
        <source>自动检测分割线</source>
        <translation>Detect cut lines</translation>
    </message>
</context>
<context>
    <name>carvelle::model::PageRenderService</name>
    <message>
        <source>页面的裁剪框没有面积 (%1 × %2 pt)</source>
        <translation>The page’s crop box has no area (%1 × %2 pt)</translation>
    </message>
    <message>
        <source>渲染结果为空</source>
        <translation>Rendering gave an empty picture</translation>
    </message>
</context>
<context>
    <name>carvelle::model::WorkspaceModel</name>
    <message>
        <source>添加分割线</source>
        <translation>Add cut line</translation>
    </message>
    <message>
        <source>清除所有线</source>
        <translation>Clear all lines</translation>
    </message>
    <message>
        <source>平均分割页面</source>
        <translation>Split page equally</translation>
    </message>
    <message>
        <source>删除分割线</source>
        <translation>Delete cut line</translation>
    </message>
    <message>
        <source>分割方向</source>
        <translation>Split direction</translation>
    </message>
    <message>
        <source>网格模式</source>
        <translation>Grid mode</translation>
    </message>
    <message>
        <source>移动分割线</source>
        <translation>Move cut line</translation>
    </message>
    <message>
        <source>输入分割线位置</source>
        <translation>Type cut line position</translation>
    </message>
    <message>
        <source>微调分割线</source>
        <translation>Nudge cut line</translation>
    </message>
</context>
</TS>
