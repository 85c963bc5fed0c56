-- The task list of mode allActive with its derived columns as the task record defines them: nine
-- correlated sub-selects per task. The reference that the command runner's whole process is timed
-- against, stepped by the sqlite3 shell.
SELECT t.id, t.title, t.group_id, t.priority, t.due_date, t.content_html, t.content_text, t.status,
  t.created_at, t.completed_at, t.rev, t.pinned, t.planned_minutes,
  COALESCE((SELECT SUM(te.minutes) FROM time_entries te WHERE te.task_id = t.id AND te.deleted_hlc IS NULL), 0) AS spent_minutes,
  COALESCE((SELECT SUM(te.minutes) FROM time_entries te WHERE te.task_id = t.id AND te.deleted_hlc IS NULL
    AND te.entry_date = date('now','localtime')), 0) AS spent_today_minutes,
  COALESCE((SELECT json_group_array(json_object('name', x.name, 'color', x.color)) FROM
    (SELECT tg.name AS name, tg.color AS color FROM task_tags tt JOIN tags tg ON tg.id = tt.tag_id
     WHERE tt.task_id = t.id AND tt.deleted_hlc IS NULL AND tg.deleted_hlc IS NULL ORDER BY tg.name LIMIT 3) x), '[]') AS tags_json,
  COALESCE((SELECT COUNT(*) FROM task_tags tt WHERE tt.task_id = t.id AND tt.deleted_hlc IS NULL), 0) AS tag_count,
  COALESCE((SELECT COUNT(*) FROM task_events ev WHERE ev.task_id = t.id AND ev.type = 'due'
    AND ev.old_value GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
    AND ev.new_value GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND ev.old_value <> ev.new_value), 0) AS due_moves,
  COALESCE((SELECT COUNT(*) FROM checklist_items ci WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL), 0) AS checklist_total,
  COALESCE((SELECT COUNT(*) FROM checklist_items ci WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL AND ci.done <> 0), 0) AS checklist_done,
  COALESCE((SELECT SUM(ci.weight) FROM checklist_items ci WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL), 0) AS checklist_total_weight,
  COALESCE((SELECT SUM(ci.weight) FROM checklist_items ci WHERE ci.task_id = t.id AND ci.deleted_hlc IS NULL AND ci.done <> 0), 0) AS checklist_done_weight
FROM voded t WHERE t.deleted_hlc IS NULL AND ((t.pinned = 1 AND t.status = 'active') OR (1 = 1 AND t.status = 'active'))
ORDER BY t.pinned DESC, CASE WHEN t.status = 'active' THEN 0 ELSE 1 END,
  CASE WHEN t.status = 'done' THEN t.completed_at END DESC, t.priority DESC,
  CASE WHEN t.due_date IS NULL THEN 1 ELSE 0 END, t.due_date ASC, t.created_at ASC;
